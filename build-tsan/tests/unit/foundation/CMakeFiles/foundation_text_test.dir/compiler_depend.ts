# CMAKE generated file: DO NOT EDIT!
# Timestamp file for compiler generated dependencies management for foundation_text_test.
