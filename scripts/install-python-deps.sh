#!/usr/bin/env bash
# SPDX-License-Identifier: BSD-2-Clause
# Installs, when missing, what the Python module and its tests need, all from
# Debian for Debian's own Python (/usr/bin/python3): its development files and
# pybind11 to build the module, setuptools, wheel, pip and venv to install it
# with pip, numpy, which it works on, PyAV for the video example and ffmpeg
# for its ffprobe (which reads the tags PyAV does not) and the test films,
# pytest, and mypy to check the type stub.
set -euo pipefail
source "$(dirname "$0")/apt-install.sh"
apt_install_missing cmake g++ make python3 python3-dev pybind11-dev python3-setuptools \
  python3-wheel python3-pip python3-venv python3-numpy python3-av ffmpeg python3-pytest python3-mypy
