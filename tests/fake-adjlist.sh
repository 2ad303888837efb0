#!/bin/sh
# Stands in for adjlist in the limits test's test of itself.  It fails as
# the dynamic loader does under a low limit, with a bare "out of memory"
# and status 127, but only on a graph with edges: the limits test must not
# put that down to the loader, since an input without edges runs.
read -r n m rest
if [ "${m:-0}" -gt 0 ]; then
	echo "out of memory" >&2
	exit 127
fi
