#!/bin/sh
# The harmless program of the guide: a greeting, then it waits for Enter.
echo
echo "Hello from HELLO.BAT, a program started by a link of the Quorvane guide."
echo "Press Enter to go back to the guide."
read answer
