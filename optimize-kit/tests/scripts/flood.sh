#!/bin/sh
# Writes a little more than 1 MiB and still exits 0.
head -c 1100000 /dev/zero | tr '\0' 'x'
exit 0
