#!/usr/bin/env bash
# Synthesises the user interface's built-in sounds into the folder given as $1:
# tones with sox, the spoken TCAS announcements with espeak-ng, each converted to the
# channel count, rate, sample size and length the program ships them with.
set -euo pipefail
out=${1:?usage: make-sounds.sh <output folder>}
mkdir -p "$out"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# tone NAME CHANNELS RATE BITS SECONDS SOX-SYNTH-ARGS...
tone() {
  local name=$1 ch=$2 rate=$3 bits=$4 len=$5
  shift 5
  local enc=signed-integer
  [ "$bits" = 8 ] && enc=unsigned-integer
  sox -q -n -r "$rate" -c "$ch" -b "$bits" -e "$enc" "$out/$name" synth "$len" "$@" \
    fade q 0.005 "$len" 0.02 vol 0.5
}

# spoken NAME BITS SECONDS TEXT [WORDS-PER-MINUTE]: espeak-ng speech, 11025 Hz mono, its leading silence
# trimmed, then padded with silence to the length. Speech that would not end 30 ms before the length
# stops the script: speak it faster rather than cut it.
spoken() {
  local name=$1 bits=$2 len=$3 text=$4 speed=${5:-190}
  local enc=signed-integer
  [ "$bits" = 8 ] && enc=unsigned-integer
  espeak-ng -v en-us -s "$speed" -w "$tmp/speech.wav" "$text"
  sox -q -V1 "$tmp/speech.wav" "$tmp/trimmed.wav" silence 1 0.01 1% reverse silence 1 0.01 1% reverse
  local speech
  speech=$(soxi -D "$tmp/trimmed.wav")
  if ! awk -v s="$speech" -v l="$len" 'BEGIN { exit !(s + 0.03 <= l) }'; then
    echo "make-sounds.sh: the speech of $name lasts ${speech} s, longer than its ${len} s less 30 ms" >&2
    exit 1
  fi
  sox -q -V1 "$tmp/trimmed.wav" -r 11025 -c 1 -b "$bits" -e "$enc" "$out/$name" \
    rate 11025 pad 0 "$len" trim 0 "$len"
}

tone connect.wav        2 44100 16 2.99 sine 523.25 sine 659.25
tone disconnect.wav     2 44100 16 1.15 sine 659.25-392
tone freq.wav           2 44100 16 0.10 sine 1200
tone freqme.wav         2 44100 16 0.38 sine 880 sine 1320
tone private.wav        2 44100 16 1.15 sine 740-988
tone wallop.wav         2 44100 16 0.39 square 440
tone forceact.wav       2 44100 16 1.50 sine 988 tremolo 6 80
tone broadcast.wav      2 44100 16 1.88 sine 587.33 sine 880
tone error.wav          1 8000  8  0.09 square 220
tone selcal_buzzer.wav  1 11025 16 1.50 square 400 tremolo 20 90

spoken tcas_traffic.wav       16 1.15 "Traffic, traffic."
spoken tcas_clear.wav          8 0.98 "Clear of conflict." 210
spoken tcas_climb.wav         16 1.15 "Climb, climb."
spoken tcas_descend.wav       16 1.47 "Descend, descend."
spoken tcas_monitor_vs.wav     8 1.36 "Monitor vertical speed."
spoken tcas_climb_incr.wav     8 2.49 "Increase climb, increase climb."
spoken tcas_descend_incr.wav   8 2.72 "Increase descent, increase descent."
spoken tcas_climb_now.wav     16 2.82 "Climb, climb now. Climb, climb now."
spoken tcas_descend_now.wav   16 3.48 "Descend, descend now. Descend, descend now."
spoken tcas_climb_x.wav       16 3.74 "Climb, crossing climb. Climb, crossing climb."
spoken tcas_descend_x.wav     16 3.96 "Descend, crossing descend. Descend, crossing descend."
