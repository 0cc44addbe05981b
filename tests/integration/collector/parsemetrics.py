#!/usr/bin/python3
# Reads a Prometheus text exposition on standard input with prometheus_client's parser and
# prints one line per sample: family type, sample name, its labels sorted, its value. A text the
# parser refuses exits 1 with its message.
import sys
from prometheus_client.parser import text_string_to_metric_families

try:
    for family in text_string_to_metric_families(sys.stdin.read()):
        for s in family.samples:
            labels = ",".join("%s=%s" % (k, v.encode("unicode_escape").decode()) for k, v in sorted(s.labels.items()))
            print("%s %s {%s} %r" % (family.type, s.name, labels, float(s.value)))
except Exception as e:  # the parser raises ValueError and others on a bad text
    print("parse error: %s" % e)
    sys.exit(1)
