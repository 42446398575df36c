#!/bin/sh
# Regenerates every picture and sound of the terminal from nothing but sox, espeak-ng and ImageMagick.
# All randomness is seeded, so a rerun on the same tools gives the same files.
set -eu

HERE=$(cd "$(dirname "$0")" && pwd)
PIC="$HERE/pictures"
SND="$HERE/sounds"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT INT TERM
mkdir -p "$PIC" "$SND"

for tool in sox espeak-ng convert awk; do
  command -v "$tool" >/dev/null 2>&1 || { echo "make_assets: missing tool '$tool' (scripts/setup.sh --assets installs it)" >&2; exit 1; }
done

NAVY='#060b16'
CYAN='#29d3ff'
DIM='#5b6676'

# Dates and tool versions would otherwise end up in the PNG chunks and break byte-identical reruns.
png_out() { # png_out <in-file-or-args...> <name>: writes RGBA PNG without time chunks
  name=$1; shift
  convert "$@" -strip +set date:create +set date:modify \
    -define png:exclude-chunk=date,time,tIME -define png:compression-level=9 \
    "PNG32:$PIC/$name.png"
}

# Soft glow under thin lines: a blurred copy of the artwork behind the sharp one.
glow() { # glow <in.png> <radius> <strength 0..1> <out.png>
  convert "$1" \( +clone -channel A -blur 0x"$2" -evaluate multiply "$3" +channel \) \
    +swap -background none -compose over -flatten "$4"
}

# ---------------------------------------------------------------- sounds
# Temporary stages are 32-bit float so only the final 16-bit write rounds (no dither: repeatable bytes).
SOXT="-r 22050 -c 1 -b 32 -e floating-point"
gen() { # gen <tmp-name> <synth and effect args...>
  n=$1; shift
  sox -R -D -n $SOXT "$TMP/$n.wav" "$@"
}
finish() { # finish <tmp-name> <out-name> <fade-in> <fade-out> <peak dBFS>
  len=$(soxi -D "$TMP/$1.wav")
  sox -R -D "$TMP/$1.wav" -r 22050 -c 1 -b 16 -e signed-integer "$SND/$2.wav" \
    fade h "$3" "$len" "$4" gain -n "$5"
}

make_sounds() {
  # Soft UI tick: a short falling sine with a fast decay, a touch of overtone for presence.
  gen click_a synth 0.08 sine 1900:1100 fade q 0.002 0.08 0.075
  gen click_b synth 0.08 sine 3800:2200 fade q 0.001 0.03 0.028 pad 0 0.05
  sox -R -D -m -v 0.5 "$TMP/click_a.wav" -v 0.15 "$TMP/click_b.wav" $SOXT "$TMP/click.wav"
  finish click btn_click 0.001 0.02 -8

  # Slider: a brief band-passed breath with a faint rising tone.
  gen slide_n synth 0.1 pinknoise band 2600 1800 fade q 0.02 0.1 0.06
  gen slide_t synth 0.1 sine 900:1300 fade q 0.03 0.1 0.06
  sox -R -D -m -v 0.5 "$TMP/slide_n.wav" -v 0.125 "$TMP/slide_t.wav" $SOXT "$TMP/slide.wav"
  finish slide slider 0.005 0.03 -10

  # Typing: a tiny, bright, dry tick.
  gen type synth 0.05 square 2800 gain -8 highpass 1800 fade q 0.001 0.05 0.045 lowpass 6000
  finish type typing 0.001 0.015 -12

  # Engine on: a deep rumble that rises in pitch and grows in strength.
  gen eo_rum synth 1.5 brownnoise gain -8 lowpass 220 lowpass 220 fade t 0.6 1.5 0.4
  gen eo_ton synth 1.5 sawtooth 38/96 gain -6 lowpass 400 fade t 0.8 1.5 0.4
  gen eo_hi synth 1.5 pinknoise band 900 600 fade t 1.05 1.5 0.4
  sox -R -D -m -v 0.5 "$TMP/eo_rum.wav" -v 0.3 "$TMP/eo_ton.wav" -v 0.075 "$TMP/eo_hi.wav" $SOXT "$TMP/eo.wav"
  finish eo engine_open 0.05 0.35 -3

  # Engine off: the same rumble running down.
  gen ec_rum synth 1.5 brownnoise gain -8 lowpass 220 lowpass 220 fade t 0.05 1.5 1.2
  gen ec_ton synth 1.5 sawtooth 96/34 gain -6 lowpass 400 fade t 0.05 1.5 1.3
  gen ec_hi synth 1.5 pinknoise band 900 600 fade t 0.05 1.5 0.9
  sox -R -D -m -v 0.5 "$TMP/ec_rum.wav" -v 0.3 "$TMP/ec_ton.wav" -v 0.075 "$TMP/ec_hi.wav" $SOXT "$TMP/ec.wav"
  finish ec engine_close 0.05 0.4 -3

  # Restart: a turbine spooling up, whine climbing over a swelling roar with a slight flutter.
  gen er_w1 synth 2.5 sine 120/900 tremolo 9 20 fade t 0.3 2.5 0.3
  gen er_w2 synth 2.5 sine 240/1800 fade t 0.8 2.5 0.3
  gen er_rum synth 2.5 brownnoise gain -8 lowpass 300 lowpass 300 fade t 1.2 2.5 0.4
  gen er_air synth 2.5 pinknoise band 1500 1200 fade t 1.8 2.5 0.3
  sox -R -D -m -v 0.25 "$TMP/er_w1.wav" -v 0.09 "$TMP/er_w2.wav" -v 0.5 "$TMP/er_rum.wav" -v 0.1 "$TMP/er_air.wav" \
    $SOXT "$TMP/er.wav"
  finish er engine_restart 0.05 0.4 -3

  # Tilt: a hydraulic servo, a buzzing motor tone that bends up then settles, with a hiss of fluid.
  gen et_m synth 0.6 sawtooth 150:210 band 600 500 tremolo 38 30
  gen et_h synth 0.6 whitenoise band 3200 2000 fade q 0.1 0.6 0.3
  sox -R -D -m -v 0.5 "$TMP/et_m.wav" -v 0.175 "$TMP/et_h.wav" $SOXT "$TMP/et.wav"
  finish et engine_tilt 0.06 0.15 -6

  # Alarm: four two-tone beeps, each shaped so no edge clicks.
  gen al_a synth 0.22 square 880 lowpass 3500 fade h 0.008 0.22 0.02
  gen al_b synth 0.22 square 1175 lowpass 3500 fade h 0.008 0.22 0.02
  sox -R -D "$TMP/al_a.wav" "$TMP/al_b.wav" $SOXT "$TMP/al_1.wav" pad 0 0.06
  sox -R -D "$TMP/al_1.wav" $SOXT "$TMP/al.wav" repeat 3
  finish al alarm 0.002 0.01 -4

  # Lottery music: a loop of exactly 16 s at 75 bpm. The pad's sines have whole cycles in 16 s and the
  # arpeggio's reverb tail is taken from the previous pass, so the end runs on into the start.
  loop=16
  gen pad1 synth $loop sine 110 tremolo 0.125 35
  gen pad2 synth $loop sine 164.8125 tremolo 0.0625 40
  gen pad3 synth $loop sine 220.0625 tremolo 0.25 30
  gen pad4 synth $loop sine 329.625 tremolo 0.125 60
  sox -R -D -m -v 0.25 "$TMP/pad1.wav" -v 0.175 "$TMP/pad2.wav" -v 0.11 "$TMP/pad3.wav" -v 0.05 "$TMP/pad4.wav" \
    $SOXT "$TMP/pad.wav"
  # Half-second notes over four chords: Am, F, C, G (in A minor), four bars of eight notes.
  notes="440 523.25 659.25 880 659.25 523.25 659.25 523.25
         349.23 440 523.25 698.46 523.25 440 523.25 440
         392 523.25 659.25 783.99 659.25 523.25 659.25 523.25
         392 493.88 587.33 783.99 587.33 493.88 587.33 493.88"
  i=0; list=""
  for f in $notes; do
    gen "n$i" synth 0.5 sine "$f" synth 0.5 sine mix "$(awk -v f="$f" "BEGIN{print f*2}")" fade q 0.01 0.5 0.45
    list="$list $TMP/n$i.wav"
    i=$((i+1))
  done
  sox -R -D $list $SOXT "$TMP/arp1.wav"
  sox -R -D "$TMP/arp1.wav" "$TMP/arp1.wav" "$TMP/arp1.wav" $SOXT "$TMP/arp3.wav" \
    echo 0.8 0.7 375 0.3 reverb 60 50 80
  sox -R -D "$TMP/arp3.wav" $SOXT "$TMP/arp.wav" trim $loop $loop
  sox -R -D -m -v 0.5 "$TMP/pad.wav" -v 0.08 "$TMP/arp.wav" $SOXT "$TMP/music.wav"
  sox -R -D "$TMP/music.wav" -r 22050 -c 1 -b 16 -e signed-integer "$SND/lottery_music.wav" gain -n -4

  # Navigation voice: the Chinese voice at a brisk pace, framed by short silences.
  espeak-ng -v cmn -s 180 -p 45 -w "$TMP/voice_raw.wav" \
    "导航已启动，正在规划前往地下城的路线，请注意行星发动机的推力变化。"
  sox -R -D "$TMP/voice_raw.wav" $SOXT "$TMP/voice.wav" gain -4 highpass 90 pad 0.15 0.25
  finish voice map_voice 0.01 0.05 -2
}
# ---------------------------------------------------------------- pictures
# Line style shared by the icons: thin round-capped cyan strokes, no fill.
LINE="-fill none -stroke $CYAN -strokewidth 4 -draw"
CLOUD="path 'M 34,86 A 16,16 0 0 1 32,56 A 22,22 0 0 1 72,42 A 18,18 0 0 1 102,62 A 12,12 0 0 1 98,86 Z'"
CLOUD_HI="path 'M 34,70 A 16,16 0 0 1 32,40 A 22,22 0 0 1 72,26 A 18,18 0 0 1 102,46 A 12,12 0 0 1 98,70 Z'"

icon() { # icon <name> <size> <convert drawing args...>: transparent icon with a soft glow
  n=$1; sz=$2; shift 2
  # Round caps and joins on every drawing (IM6 has no command-line switch for them).
  k=$#; prev=""
  while [ "$k" -gt 0 ]; do
    a=$1; shift
    if [ "$prev" = "-draw" ]; then a="stroke-linecap round stroke-linejoin round $a"; fi
    set -- "$@" "$a"; prev=$a; k=$((k-1))
  done
  convert -size "${sz}x${sz}" xc:none "$@" "$TMP/$n.png"
  glow "$TMP/$n.png" 3 0.9 "$TMP/${n}_g.png"
  png_out "$n" "$TMP/${n}_g.png"
}

# Four-corner HUD brackets on a WxH canvas, inset by m, arm length a.
brackets() { # brackets <W> <H> <m> <a> -> MVG text
  awk -v W="$1" -v H="$2" -v m="$3" -v a="$4" 'BEGIN{
    r=W-1-m; b=H-1-m
    printf "polyline %d,%d %d,%d %d,%d ", m,m+a, m,m, m+a,m
    printf "polyline %d,%d %d,%d %d,%d ", r-a,m, r,m, r,m+a
    printf "polyline %d,%d %d,%d %d,%d ", m,b-a, m,b, m+a,b
    printf "polyline %d,%d %d,%d %d,%d ", r-a,b, r,b, r,b-a }'
}

# Faint grid of spacing s over WxH.
grid() { # grid <W> <H> <s>
  awk -v W="$1" -v H="$2" -v s="$3" 'BEGIN{
    for(x=s;x<W;x+=s) printf "line %d,0 %d,%d ", x, x, H
    for(y=s;y<H;y+=s) printf "line 0,%d %d,%d ", y, W, y }'
}

# Deterministic star field: n points in WxH from seed.
stars() { # stars <W> <H> <n> <seed> <ymax>
  awk -v W="$1" -v H="$2" -v n="$3" -v seed="$4" -v ym="$5" 'BEGIN{ srand(seed); printf "fill #cfefff stroke none "
    for(i=0;i<n;i++){ x=rand()*W; y=rand()*ym; r=(rand()<0.12)?1.3:0.6
      printf "circle %.1f,%.1f %.1f,%.1f ", x, y, x+r, y } }'
}

make_weather() {
  # 0 cloudy / overcast: a dim cloud behind a bright one
  icon weather_0 128 -fill none -stroke "#1c7fa0" -strokewidth 3 \
    -draw "translate 14,-14 scale 0.8,0.8 $CLOUD" -fill "$NAVY" -stroke "$CYAN" -strokewidth 4 -draw "translate 0,6 $CLOUD"
  # 1 sun: disc, eight rays and a dashed outer ring
  icon weather_1 128 $LINE "circle 64,64 64,42" \
    -draw "$(awk 'BEGIN{for(i=0;i<8;i++){a=i*3.14159265/4; printf "line %.1f,%.1f %.1f,%.1f ", 64+31*cos(a),64+31*sin(a),64+43*cos(a),64+43*sin(a)}}')" \
    -stroke white -strokewidth 2 -draw "stroke-dasharray 6 8 circle 64,64 64,12"
  # 2 rain: cloud with slanted streaks
  icon weather_2 128 $LINE "$CLOUD_HI" -stroke white -strokewidth 3.5 \
    -draw "line 44,82 36,100 line 62,82 54,100 line 80,82 72,100 line 53,104 48,114 line 71,104 66,114"
  # 3 strong wind: three streamlines ending in curls
  icon weather_3 128 $LINE "path 'M 14,48 L 78,48 A 12,12 0 1 0 66,36'" \
    -draw "path 'M 14,66 L 98,66 A 12,12 0 1 1 86,78'" \
    -stroke white -strokewidth 3 -draw "path 'M 24,84 L 64,84 A 9,9 0 1 1 55,93'" -draw "line 22,30 44,30"
  # 4 thunderstorm: cloud with a white bolt
  icon weather_4 128 $LINE "$CLOUD_HI" -fill white -stroke white -strokewidth 1.5 \
    -draw "polygon 68,74 50,98 62,98 54,120 78,90 66,90 74,74" \
    -fill none -strokewidth 3.5 -draw "line 38,82 32,96 line 92,82 86,96"
  # 5 sleet: cloud with streaks and flakes mixed
  icon weather_5 128 $LINE "$CLOUD_HI" -stroke white -strokewidth 3.5 \
    -draw "line 42,82 34,100 line 78,82 70,100" -strokewidth 2.5 \
    -draw "$(awk 'BEGIN{split("60,92 46,110 86,108",p," "); for(k in p){split(p[k],c,","); for(i=0;i<3;i++){a=i*3.14159265/3; printf "line %.1f,%.1f %.1f,%.1f ", c[1]-6*cos(a),c[2]-6*sin(a),c[1]+6*cos(a),c[2]+6*sin(a)}}}')"
  # 6 snow: cloud with three six-armed flakes
  icon weather_6 128 $LINE "$CLOUD_HI" -stroke white -strokewidth 2.5 \
    -draw "$(awk 'BEGIN{split("42,94 66,108 90,94",p," "); for(k in p){split(p[k],c,","); for(i=0;i<3;i++){a=i*3.14159265/3+0.5236; printf "line %.1f,%.1f %.1f,%.1f ", c[1]-8*cos(a),c[2]-8*sin(a),c[1]+8*cos(a),c[2]+8*sin(a)}}}')"
  # 7 fog: a low cloud fading into broken horizontal bands
  icon weather_7 128 -fill none -stroke "#1c7fa0" -strokewidth 3 -draw "translate 0,-6 $CLOUD_HI" \
    $LINE "line 18,76 110,76 line 28,90 84,90 line 94,90 104,90 line 18,104 46,104 line 56,104 110,104" \
    -stroke white -strokewidth 3 -draw "line 36,118 92,118"
}

make_buttons() {
  power="path 'M 36.7,33 A 20,20 0 1 0 59.3,33' line 48,24 48,48"
  # Switch on: lit ring and power glyph over a faint cyan disc.
  icon engine_on 96 -fill "#29d3ff33" -stroke none -draw "circle 48,48 48,10" \
    -fill none -stroke "$CYAN" -strokewidth 3 -draw "circle 48,48 48,8" -strokewidth 4 -draw "$power" \
    -stroke white -strokewidth 1.5 -draw "stroke-dasharray 4 6 circle 48,48 48,3"
  # Switch off: the same switch, dim grey, no glow.
  convert -size 96x96 xc:none -fill "#0d1424cc" -stroke none -draw "circle 48,48 48,10" \
    -fill none -stroke "$DIM" -strokewidth 3 -draw "circle 48,48 48,8" -strokewidth 4 -draw "stroke-linecap round $power" \
    -stroke "#3a4250" -strokewidth 1.5 -draw "stroke-dasharray 4 6 circle 48,48 48,3" "$TMP/engine_off.png"
  png_out engine_off "$TMP/engine_off.png"
  icon play 96 -fill none -stroke "$CYAN" -strokewidth 3 -draw "circle 48,48 48,8" \
    -fill "$CYAN" -stroke "$CYAN" -strokewidth 2 -draw "polygon 40,32 66,48 40,64"
  icon stop 96 -fill none -stroke "$CYAN" -strokewidth 3 -draw "circle 48,48 48,8" \
    -fill "$CYAN" -stroke "$CYAN" -strokewidth 2 -draw "roundrectangle 35,35 61,61 3,3"
}

scene() { # scene <name> <W> <H> <convert drawing args...>: navy ground with a soft top-to-bottom shade
  n=$1; w=$2; h=$3; shift 3
  convert -size "${w}x${h}" "gradient:#0a1428-$NAVY" "$@" "$TMP/$n.png"
  glow "$TMP/$n.png" 2 0.6 "$TMP/${n}_g.png"
  png_out "$n" "$TMP/${n}_g.png"
}

make_portraits() {
  # Head placeholder: a scanned silhouette inside a bracketed frame.
  convert -size 300x400 "gradient:#0b1830-$NAVY" \
    -fill "#0f3a52" -stroke "$CYAN" -strokewidth 2 \
    -draw "path 'M 40,400 C 44,300 96,282 126,270 L 126,246 C 104,232 96,200 96,170 C 96,118 124,92 150,92 C 176,92 204,118 204,170 C 204,200 196,232 174,246 L 174,270 C 204,282 256,300 260,400 Z'" \
    -fill none -stroke "#29d3ff30" -strokewidth 1 -draw "$(grid 300 400 20)" \
    -stroke "#29d3ff18" -draw "$(awk 'BEGIN{for(y=1;y<400;y+=4) printf "line 0,%d 300,%d ", y, y}')" \
    -stroke "$CYAN" -strokewidth 3 -draw "$(brackets 300 400 10 34)" \
    -stroke white -strokewidth 1 -draw "line 150,60 150,78 line 150,330 150,350 line 20,200 40,200 line 260,200 280,200" \
    -stroke "#29d3ff80" -draw "stroke-dasharray 3 5 circle 150,170 150,56" "$TMP/head.png"
  glow "$TMP/head.png" 2 0.5 "$TMP/head_g.png"
  png_out head_default "$TMP/head_g.png"

  # Code placeholder: 29x29 modules, three finder squares, the rest from a fixed seed.
  awk 'BEGIN{ srand(730); N=29; m=9; o=(300-N*m)/2
    printf "fill #29d3ff stroke none "
    for(y=0;y<N;y++) for(x=0;x<N;x++){
      f=0
      for(k=0;k<3;k++){ fx=(k==1)?N-7:0; fy=(k==2)?N-7:0
        if(x>=fx-1 && x<=fx+7 && y>=fy-1 && y<=fy+7){ f=1; dx=x-fx; dy=y-fy
          on=(dx>=0&&dx<=6&&dy>=0&&dy<=6)&&(dx==0||dx==6||dy==0||dy==6||(dx>=2&&dx<=4&&dy>=2&&dy<=4)) } }
      if(!f){ on=(rand()<0.48); if(y==6) on=(x%2==0); if(x==6) on=(y%2==0) }
      if(on) printf "rectangle %d,%d %d,%d ", o+x*m, o+y*m, o+x*m+m-2, o+y*m+m-2 } }' > "$TMP/code.mvg"
  convert -size 300x300 xc:"$NAVY" -draw "$(cat "$TMP/code.mvg")" \
    -fill none -stroke white -strokewidth 2 -draw "$(brackets 300 300 4 22)" "$TMP/code.png"
  png_out code_default "$TMP/code.png"
}

make_emblems() {
  # Boot emblem: hexagon, segmented ring and a chevron core.
  icon boot_icon 256 -fill none -stroke "$CYAN" -strokewidth 4 \
    -draw "$(awk 'BEGIN{printf "polygon"; for(i=0;i<6;i++){a=i*3.14159265/3+3.14159265/6; printf " %.1f,%.1f", 128+110*cos(a),128+110*sin(a)}}')" \
    -strokewidth 6 -draw "stroke-dasharray 30 10 circle 128,128 128,50" \
    -stroke white -strokewidth 3 -draw "polyline 92,150 128,96 164,150 line 110,160 146,160" \
    -stroke "$CYAN" -strokewidth 2 -draw "circle 128,128 128,118"
  # Loading ring: 24 segments whose brightness falls off round the circle (the app spins it).
  awk 'BEGIN{ for(i=0;i<24;i++){ a0=i*15+2; a1=i*15+12; al=0.12+0.88*(i/23)
    printf "stroke rgba(41,211,255,%.3f) fill none stroke-width 14 arc 38,38 218,218 %d,%d ", al, a0, a1 } }' > "$TMP/load.mvg"
  convert -size 256x256 xc:none -draw "$(cat "$TMP/load.mvg")" \
    -fill none -stroke white -strokewidth 1.5 -draw "stroke-dasharray 2 6 circle 128,128 128,14" \
    -stroke "#29d3ff88" -strokewidth 2 -draw "circle 128,128 128,64" "$TMP/boot_loading.png"
  glow "$TMP/boot_loading.png" 3 0.8 "$TMP/boot_loading_g.png"
  png_out boot_loading "$TMP/boot_loading_g.png"
  # Terminal emblem: an ark hull inside a ring crossed by a tilted orbit.
  icon logo 256 -fill none -stroke "$CYAN" -strokewidth 5 -draw "circle 128,128 128,28" \
    -strokewidth 3 -draw "translate 128,128 rotate -20 ellipse 0,0 118,34 0,360" \
    -fill "#29d3ff40" -stroke white -strokewidth 4 -draw "path 'M 70,132 L 186,132 L 166,160 L 90,160 Z'" \
    -fill none -draw "polyline 96,132 96,114 112,114 112,98 144,98 144,114 160,114 160,132 line 128,98 128,76" \
    -stroke "$CYAN" -strokewidth 2 -draw "stroke-dasharray 4 8 circle 128,128 128,12"
}

# Skyline of an underground city: blocks with lit windows under a cavern vault (sizes scale with W,H).
city_mvg() { # city_mvg <W> <H> <seed>
  awk -v W="$1" -v H="$2" -v seed="$3" 'BEGIN{ srand(seed); u=W/320
    printf "fill none stroke #29d3ff stroke-width %.1f ", 1.5*u
    printf "path \"M 0,%.0f Q %.0f,%.0f %.0f,%.0f\" ", H*0.45, W/2, -H*0.25, W, H*0.45
    printf "stroke #29d3ff55 path \"M 0,%.0f Q %.0f,%.0f %.0f,%.0f\" ", H*0.55, W/2, -H*0.05, W, H*0.55
    x=0; while(x<W){ bw=(10+rand()*22)*u; bh=(30+rand()*H/2.2)
      printf "fill #0c2236 stroke #29d3ff stroke-width %.1f rectangle %.0f,%.0f %.0f,%.0f ", u, x, H-bh, x+bw-2*u, H
      printf "fill #bfefff stroke none "
      for(wy=H-bh+5*u; wy<H-4*u; wy+=6*u) for(wx=x+3*u; wx<x+bw-5*u; wx+=5*u) if(rand()<0.3)
        printf "rectangle %.0f,%.0f %.0f,%.0f ", wx, wy, wx+1.6*u, wy+2*u
      x+=bw }
    printf "fill none stroke white stroke-width %.1f line 0,%.0f %.0f,%.0f ", u, H-1, W, H-1 }'
}

# A planetary engine tower with its blue plume; at x (fraction of W), height fraction hf.
engine_mvg() { # engine_mvg <W> <H> <x> <hf> <ground>
  awk -v W="$1" -v H="$2" -v xf="$3" -v hf="$4" -v g="$5" 'BEGIN{ u=W/320; x=W*xf; top=g-H*hf; bw=9*u
    printf "fill #1a6cff55 stroke none polygon %.0f,%.0f %.0f,0 %.0f,0 %.0f,%.0f ", x-bw*0.5, top, x-bw*1.6, x+bw*1.6, x+bw*0.5, top
    printf "fill #bfe8ff stroke none polygon %.0f,%.0f %.0f,0 %.0f,0 %.0f,%.0f ", x-bw*0.2, top, x-bw*0.45, x+bw*0.45, x+bw*0.2, top
    printf "fill #0c2236 stroke #29d3ff stroke-width %.1f polygon %.0f,%.0f %.0f,%.0f %.0f,%.0f %.0f,%.0f ", u, x-bw*2, g, x-bw*0.6, top, x+bw*0.6, top, x+bw*2, g
    for(k=1;k<4;k++){ y=g-(g-top)*k/4; printf "line %.0f,%.0f %.0f,%.0f ", x-bw*(2-1.4*k/4), y, x+bw*(2-1.4*k/4), y } }'
}

make_scenes() {
  # The city and engine scenes come in two sizes: the mission thumbnails and the archive pages.
  for s in 320:200:mission 800:600:archive; do
    w=${s%%:*}; r=${s#*:}; h=${r%%:*}; kind=${r#*:}
    u=$(awk -v w="$w" 'BEGIN{print w/320}')
    # underground city
    if [ "$kind" = mission ]; then n=mission_0; else n=archive_2; fi
    scene "$n" "$w" "$h" -draw "$(city_mvg "$w" "$h" 11)" -fill none -stroke "#29d3ff22" -draw "$(grid "$w" "$h" "$(awk -v u="$u" 'BEGIN{print int(20*u)}')")"
    # planetary engine(s) on an icy horizon
    g=$(awk -v h="$h" 'BEGIN{print int(h*0.82)}')
    if [ "$kind" = mission ]; then
      n=mission_1; eng="$(engine_mvg "$w" "$h" 0.5 0.55 "$g")"
    else
      n=archive_1; eng="$(engine_mvg "$w" "$h" 0.18 0.25 "$g") $(engine_mvg "$w" "$h" 0.42 0.35 "$g") $(engine_mvg "$w" "$h" 0.7 0.3 "$g") $(engine_mvg "$w" "$h" 0.9 0.2 "$g")"
    fi
    scene "$n" "$w" "$h" -draw "$(stars "$w" "$h" 120 5 "$g")" -draw "$eng" \
      -fill "#0a1a2c" -stroke "$CYAN" -strokewidth "$u" -draw "rectangle -2,$g $((w+2)),$((h+2))" \
      -stroke "#29d3ff33" -draw "$(awk -v w="$w" -v h="$h" -v g="$g" 'BEGIN{for(k=1;k<6;k++){y=g+(h-g)*k*k/36; printf "line 0,%.0f %d,%.0f ", y, w, y}; for(k=-8;k<=8;k++) printf "line %.0f,%d %.0f,%d ", w/2+k*w/16, g, w/2+k*w/4, h}')"
  done

  # orbital station over a planet limb
  scene mission_2 320 200 -draw "$(stars 320 200 90 21 200)" \
    -fill "#0c2a44" -stroke "$CYAN" -strokewidth 1.5 -draw "circle 160,520 160,150" \
    -fill none -stroke "#29d3ff66" -draw "ellipse 200,80 70,22 0,360 line 130,80 270,80 line 200,58 200,102" \
    -stroke white -strokewidth 2 -draw "ellipse 200,80 70,22 180,360" -fill "#0c2236" -stroke "$CYAN" -draw "rectangle 188,70 212,90 rectangle 150,76 172,84 rectangle 228,76 250,84"
  # gas giant with bands
  awk 'BEGIN{ srand(9); for(k=0;k<14;k++){ y=20+k*12+rand()*4; c=(k%2)?"#d9a066":"#8a5a3a"
    printf "fill none stroke %s stroke-width %.1f path \"M 60,%.0f Q 180,%.0f 300,%.0f\" ", c, 5+rand()*6, y, y+10*(rand()-0.5), y } }' > "$TMP/bands.mvg"
  convert -size 320x200 xc:none -fill "#b98358" -draw "rectangle 0,0 320,200" -draw "$(cat "$TMP/bands.mvg")" -fill "#c7753f" -stroke none -draw "ellipse 210,140 16,8 0,360" \
    \( -size 320x200 xc:black -fill white -draw "circle 180,110 180,10" \) -alpha off -compose copy-opacity -composite "$TMP/giant.png"
  scene mission_3 320 200 -draw "$(stars 320 200 100 33 200)" "$TMP/giant.png" -compose over -composite \
    -fill none -stroke "$CYAN" -strokewidth 1.5 -draw "circle 180,110 180,8" -stroke "#29d3ff55" -draw "ellipse 180,110 150,20 200,340" \
    -fill "#a8d8ff" -stroke none -draw "circle 40,50 40,46"

  # swelling sun: a red giant filling the sky, tiny Earth in front
  scene archive_0 800 600 -draw "$(stars 800 600 160 41 600)" \
    -fill "#ff5a1f22" -stroke none -draw "circle 560,360 560,-40" -fill "#ff6a2a55" -draw "circle 560,360 560,10" \
    -fill "#ff8a3a" -draw "circle 560,360 560,50" -fill "#ffc070" -draw "circle 560,360 560,150" \
    -fill none -stroke "#ffd8a0" -strokewidth 2 -draw "stroke-dasharray 10 8 circle 560,360 560,-60" \
    -fill "#1a6cff" -stroke "$CYAN" -strokewidth 2 -draw "circle 150,420 150,408" \
    -fill none -stroke "$CYAN" -strokewidth 1 -draw "ellipse 560,360 430,120 150,210"
  # Earth leaving orbit: planet with engine trails behind, dashed departure path
  scene archive_3 800 600 -draw "$(stars 800 600 200 52 600)" \
    -fill "#ffe08a" -stroke none -draw "circle 90,480 90,464" \
    -fill none -stroke "#29d3ff55" -strokewidth 2 -draw "stroke-dasharray 12 10 path 'M 90,480 Q 300,80 760,60'" \
    -stroke "#1a6cff88" -strokewidth 26 -draw "line 300,420 470,300" -stroke "#bfe8ff" -strokewidth 4 -draw "line 320,410 480,300 line 340,440 490,320" \
    -fill "#0e3a6a" -stroke "$CYAN" -strokewidth 3 -draw "circle 540,260 540,170" \
    -fill none -stroke "#29d3ff88" -strokewidth 1.5 -draw "ellipse 540,260 90,30 0,360 line 450,260 630,260" \
    -stroke white -strokewidth 2 -draw "$(brackets 800 600 16 50)"
}

make_k730() {
  # The computer front: server columns left and right, concentric segmented rings in the middle.
  awk 'BEGIN{ srand(730)
    for(c=0;c<10;c++){ x=(c<5)? 30+c*78 : 1280-30-(c-4)*78; if(c>=5) x=x+0
      h=420+((c%5)*30); y0=690-h
      printf "fill #0a1a2e stroke #29d3ff stroke-width 1.5 rectangle %d,%d %d,%d ", x, y0, x+56, 690
      for(y=y0+10;y<680;y+=9) { a=(rand()<0.55)?"#29d3ff":"#113a55"; if(rand()<0.06) a="#ffffff"
        printf "fill %s stroke none rectangle %d,%d %d,%d ", a, x+8, y, x+8+int(8+rand()*34), y+3 } }
    for(r=300;r>=40;r-=26){ printf "fill none stroke rgba(41,211,255,%.2f) stroke-width %.1f ", 0.25+0.6*(r/300), (r%52==0)?3:1.5
      for(a=0;a<360;a+=30) printf "arc %d,%d %d,%d %d,%d ", 640-r, 360-r, 640+r, 360+r, a+(r%7)*3, a+22 } }' > "$TMP/k730.mvg"
  convert -size 1280x720 "radial-gradient:#123a66-$NAVY" -draw "$(cat "$TMP/k730.mvg")" \
    -fill "#bfefff" -stroke none -draw "circle 640,360 640,330" -fill none -stroke white -strokewidth 2 -draw "circle 640,360 640,318" \
    -stroke "#29d3ff33" -strokewidth 1 -draw "$(grid 1280 720 40)" \
    -stroke "$CYAN" -strokewidth 2 -draw "line 0,690 1280,690 line 440,360 540,360 line 740,360 840,360" \
    -stroke white -strokewidth 3 -draw "$(brackets 1280 720 14 70)" "$TMP/k730.png"
  glow "$TMP/k730.png" 6 0.8 "$TMP/k730_g.png"
  png_out k730 "$TMP/k730_g.png" -background "$NAVY" -flatten
}

make_map() {
  # Invented continent: a noisy closed outline, a few contour rings inside it and two islands.
  awk 'BEGIN{ srand(2100); pi=3.14159265
    for(h=0;h<6;h++){ ph[h]=rand()*2*pi; am[h]=0.22/(h+1)*(0.6+rand()) }
    for(ring=0;ring<4;ring++){ s=1-ring*0.2
      printf "fill %s stroke %s stroke-width %.1f polygon", (ring==0)?"#0c2236":"none", (ring==0)?"#29d3ff":"#29d3ff66", (ring==0)?2.5:1.2
      for(i=0;i<240;i++){ t=i/240*2*pi; r=1; for(h=0;h<6;h++) r+=am[h]*sin((h+2)*t+ph[h])
        r+=0.03*sin(23*t+ph[1]); printf " %.1f,%.1f", 480+330*s*r*cos(t), 390+230*s*r*sin(t) }
      printf " " }
    split("850,160,55 860,620,38 160,650,30",isl," ")
    for(k in isl){ split(isl[k],c,","); printf "fill #0c2236 stroke #29d3ff stroke-width 2 polygon"
      for(i=0;i<60;i++){ t=i/60*2*pi; r=c[3]*(1+0.25*sin(3*t+k)+0.1*sin(7*t)); printf " %.1f,%.1f", c[1]+r*cos(t), c[2]+0.7*r*sin(t) }
      printf " " } }' > "$TMP/map.mvg"
  convert -size 1024x768 xc:"$NAVY" -fill none -stroke "#29d3ff1c" -strokewidth 1 -draw "$(grid 1024 768 32)" \
    -stroke "#29d3ff40" -draw "$(grid 1024 768 128)" -draw "$(cat "$TMP/map.mvg")" \
    -stroke white -strokewidth 3 -draw "$(brackets 1024 768 8 60)" "$TMP/map.png"
  glow "$TMP/map.png" 2 0.5 "$TMP/map_g.png"
  png_out map "$TMP/map_g.png" -background "$NAVY" -flatten
}

make_planet() {
  # Bands come from a column of seeded noise stretched across; the sideways wobble has whole periods
  # in the width, so the left and right edges meet on the sphere.
  convert -seed 168 -size 1x40 xc:gray50 +noise Random -channel G -separate +channel -resize 1x256! -scale 512x256! \
    -fx "p{i, j + 5*sin(2*pi*i/w*3 + j/18) + 2*sin(2*pi*i/w*7)}" \
    \( -size 1x256 "gradient:#0b2a55-#8fe6ff" \) -clut \
    \( -size 512x256 gradient:black-black -fill white -draw "rectangle 0,40 512,216" -blur 0x40 \) \
    -compose multiply -composite "$TMP/planet.png"
  png_out planet "$TMP/planet.png" -level 0%,80%
}

make_pictures() {
  make_weather
  make_buttons
  make_portraits
  make_emblems
  make_scenes
  make_k730
  make_map
  make_planet
}

make_pictures
make_sounds

# Manifest: name, kind, file, and seconds (sounds) or WxH (pictures).
{
  for f in "$PIC"/*.png; do
    b=$(basename "$f" .png)
    printf '%s\tpicture\tpictures/%s.png\t%s\n' "$b" "$b" "$(identify -format '%wx%h' "$f")"
  done
  for f in "$SND"/*.wav; do
    b=$(basename "$f" .wav)
    printf '%s\tsound\tsounds/%s.wav\t%s\n' "$b" "$b" "$(soxi -D "$f" | awk '{printf "%.3f", $1}')"
  done
} > "$HERE/manifest.txt"

echo "make_assets: $(ls "$PIC" | wc -l) pictures, $(ls "$SND" | wc -l) sounds, $(du -sk "$HERE" | cut -f1) KiB in $HERE"
