#!/usr/bin/env bash
# Remakes the economy pictures of docs/economy.md from the real game, headless: a fresh
# install in each language plays the guide's run to its first game over (whose one-time bonus
# pays 5000 coins), then the shop, the characters page, a mystery box and the free-reward
# boxes are opened and pressed by their buttons' names (--script ... click NAME).
# Usage: docs/economy/pictures.sh [build/dev/game/velgrim]
set -euo pipefail
cd "$(dirname "$0")"
game="${1:-../../build/dev/game/velgrim}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The guide: left, right, up, down, a double tap for the hoverboard, the head-start button;
# the run then crashes, its offer runs out and the first game over pays the bonus.
guide='240 tap 240 560
400 swipe left
480 swipe right
560 swipe up
640 swipe down
720 doubletap
800 click headStart
'
printf '%s2150 click ButtonBonusOk\n' "$guide" > "$work/bonus.txt"
printf '%s1850 click ButtonSaveMe\n' "$guide" > "$work/buykeys.txt"
script() { printf '%s\n' "$2" > "$work/$1.txt"; }
script shopbuy '260 click ButtonShop
270 click ButtonBuyHoverboard
280 click ButDownChestBox'
script shopup '260 click ButtonShop
270 click ButtonShopUpgrades
280 click ButtonUpgradeMagnet
285 click ButtonUpgradeMagnet
290 click ButtonUpgradeJetpack
295 click ButDownMagnet'
script shopno '260 click ButtonShop
270 click ButtonBuyScoreBooster
280 click ButtonBuyScoreBooster'
script chosen '260 click ButtonHero'
script locked '260 click ButtonHero
300 click CardHero005'
script board '260 click ButtonHero
280 click ButtonTabBoards
300 click CardBoard002'
script box '260 click ButtonShop
270 click ButtonBuyChestBox
320 click ButtonTapBox'
script wait '260 click ButtonGetHoverboard'
script ready '260 click ButtonGetKeys'
script sponsor '260 click ButtonGetKeys
280 click ButtonViewAdsKeys'

run() {  # locale data-dir script frames [screenshot]
  local shot=()
  [ -n "${5:-}" ] && shot=(--screenshot "$5" --at-frame "$4")
  LC_ALL="$1" SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy "$game" --headless --seed 7 --data-dir "$2" \
    --script "$work/$3.txt" "${shot[@]}" --frames "$(($4 + 1))" >/dev/null
}

for lang in en:en_US.UTF-8 jp:ja_JP.UTF-8 sa:ar_SA.UTF-8; do
  code="${lang%%:*}" locale="${lang#*:}"
  base="$work/base-$code"
  mkdir -p "$base"
  run "$locale" "$base" bonus 2200
  # A year has passed on the device clock since the free rewards were last claimed.
  python3 - "$base/settings.db" <<'PY'
import sqlite3, sys
db = sqlite3.connect(sys.argv[1])
db.execute("UPDATE entries SET value = value - 1 WHERE key = 'GetKeyYear'")
db.commit()
PY
  shot() {  # name script frame
    rm -rf "$work/d" && cp -r "$base" "$work/d"
    run "$locale" "$work/d" "$2" "$3" "$code-$1.png"
  }
  shot shop-buy shopbuy 300
  shot shop-upgrades shopup 320
  shot shop-refused shopno 300
  shot characters-chosen chosen 320
  shot characters-locked locked 340
  shot characters-board board 340
  shot box-closed box 300
  shot box-burst box 342
  shot box-reward box 400
  shot free-wait wait 280
  shot free-ready ready 290
  shot sponsor sponsor 400
  rm -rf "$work/d" && mkdir -p "$work/d"
  run "$locale" "$work/d" buykeys 1880 "$code-buykeys.png"
done
