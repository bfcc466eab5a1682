# Shared by tools/identify and tools/test: find what is missing and install it
# (as root), or print the commands and stop (as anyone else).

velnaro_root() { cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd; }

# ensure_packages ARCH_I386(yes|no) PACKAGE...
ensure_packages() {
  local need_i386=$1; shift
  local missing=()
  local p
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  local add_arch=no
  if [ "$need_i386" = yes ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
    add_arch=yes
  fi
  [ ${#missing[@]} -eq 0 ] && [ "$add_arch" = no ] && return 0

  local cmds=()
  [ "$add_arch" = yes ] && cmds+=("dpkg --add-architecture i386")
  cmds+=("apt-get update")
  cmds+=("DEBIAN_FRONTEND=noninteractive apt-get install -y ${missing[*]}")
  if [ "$(id -u)" -ne 0 ]; then
    echo "These packages are missing: ${missing[*]:-none} ${add_arch/yes/(and the i386 architecture)}" >&2
    echo "Run as root, then run this command again:" >&2
    printf '  %s\n' "${cmds[@]}" >&2
    exit 1
  fi
  local c
  for c in "${cmds[@]}"; do
    echo "+ $c" >&2
    eval "$c" >&2 || { echo "failed: $c" >&2; exit 1; }
  done
}

jobs_count() { nproc 2>/dev/null || echo 2; }
