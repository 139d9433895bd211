# Sourced by every script under scripts/ and by .ci/run: the project's own tools (the Node.js that
# scripts/setup installs when the system's is missing or too old) come first on the PATH. The
# folder may not exist yet; scripts/setup fills it and the PATH already names it.
KESTRAVA_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
KESTRAVA_TOOLS=${KESTRAVA_TOOLS:-$KESTRAVA_ROOT/.tools}
case ":$PATH:" in
  *":$KESTRAVA_TOOLS/node/bin:"*) ;;
  *) PATH="$KESTRAVA_TOOLS/node/bin:$PATH" ;;
esac
export PATH KESTRAVA_ROOT KESTRAVA_TOOLS
