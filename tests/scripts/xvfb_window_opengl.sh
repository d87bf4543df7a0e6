#!/usr/bin/env bash
# The real window again with SDL's OpenGL renderer asked for. On Mesa's X11 drivers its back
# buffer is kept and only what changed is copied to the screen; a resize and full screen must
# still give the right pixels and never copy past the window's back buffer (an X error that
# ends the program).
SDL_RENDER_DRIVER=opengl exec bash "$(dirname "$0")/xvfb_window.sh" "$@"
