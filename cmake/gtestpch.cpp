// The translation unit that makes the test programs' precompiled header (cmake/Velt.cmake).
