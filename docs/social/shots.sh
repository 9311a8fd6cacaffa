#!/bin/bash
# The pictures of docs/social.md: three players on a throw-away velgrim-server on loopback,
# headless, in English, Japanese and Arabic. OUT names the folder they go to (default: here).
set -e
ROOT=$(cd "$(dirname "$0")/../.." && pwd)
G=$ROOT/build/dev/game/velgrim
S=$ROOT/build/dev/server/velgrim-server
W=$(mktemp -d); OUT=${OUT:-$ROOT/docs/social}
mkdir -p $OUT
$S --listen 127.0.0.1:0 --db sqlite:$W/srv.db --quiet > $W/srv.out 2>$W/srv.err &
SRV=$!
trap "kill $SRV; rm -rf $W" EXIT
sleep 0.5
PORT=$(sed -n 's/.*127.0.0.1:\([0-9]*\).*/\1/p' $W/srv.out)
URL=http://127.0.0.1:$PORT/
export HOME=$W/home SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy
run() { # dir lang open script frames [shot frame]
  local dir=$1 lang=$2 open=$3 script=$4 frames=$5 shot=$6 at=$7
  printf "%b" "$script" > $W/script.txt
  local extra=()
  [ -n "$open" ] && extra+=(--open "$open")
  [ -n "$shot" ] && extra+=(--screenshot "$shot" --at-frame "$at")
  LANG=$lang $G --headless --data-dir $dir --score-server $URL --frames $frames --script $W/script.txt \
    --dump-state $W/dump.json "${extra[@]}" > $W/game.log 2>&1
}
login() { # dir lang name avatar [shot]
  run $1 $2 Login "300 click FieldName\n301 type $3\n302 click ButtonAvatar$4\n330 click ButtonLogin\n" 700 "$5" 320
}
code() { python3 -c "import json;print(json.load(open('$W/dump.json'))['social']['invite']['code'])"; }
login $W/a en_US.UTF-8 Mira 2 $OUT/login-en.png
run $W/a en_US.UTF-8 Invite "" 400; CODE=$(code)
login $W/b en_US.UTF-8 Bo 4
run $W/b en_US.UTF-8 Invite "300 click FieldFriendCode\n301 type $CODE\n302 click ButtonAddFriend\n" 500 $OUT/invite-request-sent-en.png 480
login $W/c en_US.UTF-8 "Ann Marie" 1
run $W/c en_US.UTF-8 Invite "300 click FieldFriendCode\n301 type $CODE\n302 click ButtonAddFriend\n" 500
run $W/a en_US.UTF-8 Invite "" 400 $OUT/invite-requests-en.png 390
run $W/a en_US.UTF-8 Invite "300 click ButtonAcceptFriend0\n500 click ButtonAcceptFriend0\n" 700
# Best scores on the network, posted the way each device proves itself.
post_score() { # dir score
  local id secret token
  id=$(cat $1/device-id)
  secret=$(sqlite3 $1/settings.db "select value from entries where key='ScoreServiceSecret'")
  token=$(curl -s -d "idUser=$id&secret=$secret" ${URL}graph/login | python3 -c "import json,sys;print(json.load(sys.stdin)['access_token'])")
  curl -s -H "Authorization: Bearer $token" -d "score=$2" ${URL}graph/me/scores > /dev/null
}
post_score $W/b 2300; post_score $W/c 980  # Mira's own best goes up from the game
for L in en:en_US.UTF-8:0 ja:ja_JP.UTF-8:7 ar:ar_SA.UTF-8:6; do
  IFS=: read tag lang index <<< "$L"
  rm -rf $W/a-$tag; cp -r $W/a $W/a-$tag
  [ $tag != en ] && run $W/a-$tag $lang Language "300 click Language$index\n" 400
  [ $tag != en ] && login $W/fresh-$tag $lang "${NAME:-Mira}" 3 $OUT/login-$tag.png
  run $W/a-$tag $lang Invite "400 click InviteFriend0\n" 420 $OUT/invite-$tag.png 415
  run $W/a-$tag $lang Share "300 click ButtonShare\n" 420 $OUT/share-done-$tag.png 410
  run $W/a-$tag $lang Leaderboards "300 click ButtonTopFriend\n" 420 $OUT/friends-$tag.png 410
done
run $W/a-en en_US.UTF-8 Share "" 330 $OUT/share-en.png 320
run $W/a-en en_US.UTF-8 ShareReward "" 330 $OUT/share-reward-en.png 320
run $W/a-ja ja_JP.UTF-8 InviteReward "" 330 $OUT/invite-reward-ja.png 320
