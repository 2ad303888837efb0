#!/usr/bin/env python3
# Stands in for adjlist in the graphs test's test of itself.  Once it has
# read its first block it holds 90 MiB for a moment, far past what the rule
# allows so few edges, and lets it go; a while later it reads the rest and
# writes nothing.  Its peak is within the rule of all the edges of a large
# graph, so only the samples taken as it runs can fail it.
import os
import time

os.read(0, 1 << 18)
held = b"\1" * (90 << 20)
del held
time.sleep(0.3)
while os.read(0, 1 << 20):
    pass
