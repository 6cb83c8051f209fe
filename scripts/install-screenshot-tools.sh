#!/bin/sh
# Installs what taking the screenshots of the README and docs/ needs: a virtual X server, a small
# window manager for the window frames, a screen grabber and a way to click from a script.
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends xvfb xauth openbox imagemagick xdotool x11-utils
