#!/bin/sh
echo "only on standard error" >&2
exit 0
