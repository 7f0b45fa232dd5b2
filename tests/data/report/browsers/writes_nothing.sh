#!/bin/sh
# A browser that ends well and prints nothing.
exit 0
