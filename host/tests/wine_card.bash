# A card for Wine: an exFAT image on a loop device, mounted on Linux and given the removable drive
# letter X: in a Wine prefix of its own. Sourced by host/tests/wine_card.sh and the Wine benchmarks.
#   wine_card_why_not           prints why no card can be made here (nothing when one can)
#   wine_card_up WORK SIZE      makes WORK/card.img of SIZE (truncate's units), mounts it on WORK/mnt
#                               and the prefix WORK/prefix, exported as WINEPREFIX
#   wine_card_plug_in [ro]      mounts the image again after an ejection, on the same letter
#   wine_card_down              stops the prefix's wineserver, unmounts and detaches; always safe
WINE=/usr/lib/wine/wine64
WINESERVER=/usr/lib/wine/wineserver
WINE_CARD_LETTER=X:

wine_card_why_not() {
  if [ "$(id -u)" != 0 ]; then echo "loop devices need root"; return; fi
  [ -e /dev/loop-control ] || { echo "this machine has no loop devices"; return; }
  [ -x "$WINE" ] || { echo "Wine ($WINE) is not installed"; return; }
  command -v mkfs.exfat >/dev/null && command -v losetup >/dev/null || { echo "mkfs.exfat or losetup is missing"; return; }
  grep -qw exfat /proc/filesystems && return
  command -v mount.exfat-fuse >/dev/null || { echo "neither the kernel nor exfat-fuse can mount exFAT"; return; }
  [ -e /dev/fuse ] || echo "exfat-fuse needs /dev/fuse, which this machine lacks"
}

# The image's loop devices, found by the image: Wine's dismount lets go of ours, and the number may
# then go to someone else's image.
wine_card_devices() { losetup -j "$WINE_CARD_WORK/card.img" -O NAME -n 2>/dev/null || true; }

wine_card_mount() {  # [ro]
  local dev opts=""
  [ "${1:-}" = ro ] && opts="-o ro"
  dev=$(losetup --find --show ${1:+--read-only} "$WINE_CARD_WORK/card.img")
  if grep -qw exfat /proc/filesystems; then
    mount -t exfat $opts "$dev" "$WINE_CARD_WORK/mnt"
  else
    mount.exfat-fuse $opts "$dev" "$WINE_CARD_WORK/mnt" >/dev/null
  fi
  WINE_CARD_DEVICE=$dev
}

wine_card_mounted() { findmnt -n "$WINE_CARD_WORK/mnt" >/dev/null 2>&1; }

wine_card_up() {
  WINE_CARD_WORK=$1
  mkdir -p "$WINE_CARD_WORK/mnt" "$WINE_CARD_WORK/prefix"
  truncate -s "$2" "$WINE_CARD_WORK/card.img"
  mkfs.exfat -L WINECARD "$WINE_CARD_WORK/card.img" >/dev/null
  wine_card_mount
  export WINEPREFIX="$WINE_CARD_WORK/prefix" WINEDEBUG=-all
  "$WINE" wineboot -i >/dev/null 2>&1
  # The letter is the mount; "x::" is its device, which Wine opens as the volume (\\.\X:) and
  # dismounts. Wine's drive type for a removable drive is "floppy" (GetDriveTypeW then answers
  # DRIVE_REMOVABLE); the server is restarted so that the mount manager reads it.
  ln -sfn "$WINE_CARD_WORK/mnt" "$WINEPREFIX/dosdevices/x:"
  ln -sfn "$WINE_CARD_DEVICE" "$WINEPREFIX/dosdevices/x::"
  "$WINE" reg add 'HKLM\Software\Wine\Drives' /v x: /t REG_SZ /d floppy /f >/dev/null 2>&1
  "$WINESERVER" -k 2>/dev/null || true
  "$WINESERVER" -w 2>/dev/null || true
}

# Wine's dismount let go of the card's loop device: a new one, and the letter's device link with it.
wine_card_plug_in() {
  wine_card_mounted && return 0
  wine_card_mount "${1:-}"
  ln -sfn "$WINE_CARD_DEVICE" "$WINE_CARD_WORK/prefix/dosdevices/x::"
}

# A Linux path as the Windows programs see it through Wine's Z: drive.
wine_path() { printf 'Z:%s' "${1//\//\\}"; }

wine_card_down() {
  [ -n "${WINE_CARD_WORK:-}" ] || return 0
  [ -d "$WINE_CARD_WORK/prefix" ] && WINEPREFIX="$WINE_CARD_WORK/prefix" "$WINESERVER" -k 2>/dev/null || true
  if wine_card_mounted; then umount "$WINE_CARD_WORK/mnt" 2>/dev/null || umount -l "$WINE_CARD_WORK/mnt" 2>/dev/null || true; fi
  local dev
  for dev in $(wine_card_devices); do losetup -d "$dev" 2>/dev/null || true; done
  rm -rf "$WINE_CARD_WORK"
  WINE_CARD_WORK=""
}
