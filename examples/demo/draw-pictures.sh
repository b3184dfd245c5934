#!/usr/bin/env bash
# Draws the pictures of the demo tests into Tests/ with ImageMagick (needs the DejaVu fonts).
set -euo pipefail
cd "$(dirname "$0")/Tests"

FONT=DejaVu-Sans
BOLD=DejaVu-Sans-Bold

# gif <name> <convert arguments...>: a small palette keeps each file at a few KiB.
gif() {
    local name=$1
    shift
    convert "$@" +dither -colors 16 -strip "$name.gif"
}

# Answer and column pictures are 32 pixels high: the station shows them in strips of that height.
# A flag of three stripes, 45x30 with a grey frame: flag <name> <vertical|horizontal> <c1> <c2> <c3>
flag() {
    local name=$1 dir=$2 a=$3 b=$4 c=$5 stripes
    if [ "$dir" = vertical ]; then
        stripes="fill $a rectangle 0,0 14,29 fill $b rectangle 15,0 29,29 fill $c rectangle 30,0 44,29"
    else
        stripes="fill $a rectangle 0,0 44,9 fill $b rectangle 0,10 44,19 fill $c rectangle 0,20 44,29"
    fi
    gif "$name" -size 45x30 xc:white -draw "$stripes" -bordercolor '#808080' -border 1
}

flag flag_italy vertical '#009246' white '#CE2B37'
flag flag_france vertical '#0055A4' white '#EF4135'
flag flag_ireland vertical '#169B62' white '#FF883E'
flag flag_hungary horizontal '#CE2939' white '#477050'
flag flag_germany horizontal black '#DD0000' '#FFCE00'
flag flag_russia horizontal white '#0039A6' '#D52B1E'
gif flag_japan -size 45x30 xc:white -fill '#BC002D' -draw "circle 22,15 22,24" -bordercolor '#808080' -border 1

# Question pictures fit the station's 250x250 picture box.
gif flag_brazil -size 200x140 xc:'#009C3B' \
    -fill '#FFDF00' -draw "polygon 100,12 188,70 100,128 12,70" \
    -fill '#002776' -draw "circle 100,70 100,105" \
    -fill none -stroke white -strokewidth 5 -draw "path 'M 67,60 Q 100,48 134,78'" \
    -stroke none -fill white -draw "circle 85,85 85,87 circle 100,92 100,94 circle 112,84 112,86 circle 95,100 95,102 circle 120,95 120,97" \
    -bordercolor '#808080' -border 1

gif compass -size 200x200 xc:white \
    -fill '#F4F4F4' -stroke black -strokewidth 2 -draw "circle 100,100 100,22" \
    -strokewidth 1 -draw "line 100,22 100,36 line 100,164 100,178 line 22,100 36,100 line 164,100 178,100" \
    -draw "line 45,45 53,53 line 155,45 147,53 line 45,155 53,147 line 155,155 147,147" \
    -stroke none -fill black -font "$BOLD" -pointsize 18 \
    -draw "text 93,18 'С' text 93,198 'Ю' text 182,107 'В' text 3,107 'З'" \
    -fill '#C00000' -draw "polygon 100,100 151,49 140,74 126,60 151,49" \
    -stroke '#C00000' -strokewidth 4 -draw "line 100,100 140,60" \
    -stroke none -fill black -draw "circle 100,100 100,104"

# Logic gates as drawn in Russian textbooks: a box with "&" (AND), "1" (OR), "=1" (XOR); a circle at the
# output inverts. gate <name> <label> <inverted: 0|1>
gate() {
    local name=$1 label=$2 inverted=$3 output="line 40,16 58,16"
    [ "$inverted" = 1 ] && output="circle 43,16 43,19 line 46,16 58,16"
    gif "$name" -size 60x32 xc:white -fill white -stroke black -strokewidth 1 \
        -draw "rectangle 18,2 39,29 line 2,9 18,9 line 2,23 18,23 $output" \
        -stroke none -fill black -font "$BOLD" -pointsize 11 -draw "text 22,14 '$label'"
}
gate gate_and '&' 0
gate gate_or '1' 0
gate gate_xor '=1' 0
gif gate_not -size 60x32 xc:white -fill white -stroke black -strokewidth 1 \
    -draw "rectangle 18,2 39,29 line 2,16 18,16 circle 43,16 43,19 line 46,16 58,16" \
    -stroke none -fill black -font "$BOLD" -pointsize 11 -draw "text 22,14 '1'"

# F = (A & B) OR C
gif circuit_logic -size 250x150 xc:white -fill white -stroke black -strokewidth 2 \
    -draw "rectangle 60,20 110,90 rectangle 150,50 200,130" \
    -draw "line 20,40 60,40 line 20,70 60,70 line 110,55 130,55 line 130,55 130,75 line 130,75 150,75" \
    -draw "line 20,110 150,110 line 200,90 235,90" \
    -stroke none -fill black -font "$BOLD" -pointsize 18 \
    -draw "text 75,50 '&' text 170,80 '1'" \
    -font "$FONT" -pointsize 16 -draw "text 4,46 'A' text 4,76 'B' text 4,116 'C' text 222,84 'F'"

# Flowchart shapes, 80x32: start or end, action, condition, input or output.
shape() {
    gif "$1" -size 80x32 xc:white -fill '#FFF6D5' -stroke black -strokewidth 1 -draw "$2"
}
shape shape_terminal "roundrectangle 4,4 75,27 12,12"
shape shape_process "rectangle 8,4 71,27"
shape shape_decision "polygon 40,2 76,16 40,29 4,16"
shape shape_io "polygon 16,4 76,4 64,27 4,27"

# x := 1; while x < 50: x := x * 3; output x
gif flowchart -size 250x250 xc:white -fill '#FFF6D5' -stroke black -strokewidth 1 \
    -draw "roundrectangle 70,4 150,28 12,12 rectangle 70,44 150,68 polygon 110,84 160,108 110,132 60,108" \
    -draw "rectangle 175,96 245,120 polygon 82,156 158,156 148,180 72,180 roundrectangle 70,206 150,230 12,12" \
    -fill none -draw "line 110,28 110,44 line 110,68 110,84 line 160,108 175,108 line 210,96 210,76" \
    -draw "line 210,76 110,76 line 110,132 110,156 line 110,180 110,206" \
    -fill black -draw "polygon 106,39 114,39 110,44 polygon 106,151 114,151 110,156 polygon 106,201 114,201 110,206" \
    -draw "polygon 170,104 170,112 175,108 polygon 115,72 115,80 110,76" \
    -stroke none -font "$FONT" -pointsize 13 \
    -draw "text 87,21 'начало' text 90,61 'x := 1' text 83,113 'x < 50' text 183,113 'x := x · 3'" \
    -draw "text 87,173 'вывод x' text 92,223 'конец' text 162,101 'да' text 115,147 'нет'"

# Circuit symbols, 60x32: symbol <name> <draw primitives>
symbol() {
    gif "$1" -size 60x32 xc:white -fill none -stroke black -strokewidth 2 -draw "$2"
}
symbol sym_resistor "line 2,16 16,16 rectangle 16,10 44,22 line 44,16 58,16"
symbol sym_lamp "line 2,16 19,16 circle 30,16 30,5 line 22,8 38,24 line 22,24 38,8 line 41,16 58,16"
symbol sym_cell "line 2,16 26,16 line 26,4 26,28 line 34,16 58,16 line 34,10 34,22"
symbol sym_switch "line 2,16 20,16 line 20,16 40,6 line 40,16 58,16"
gif sym_ammeter -size 60x32 xc:white -fill none -stroke black -strokewidth 2 \
    -draw "line 2,16 18,16 circle 30,16 30,4 line 42,16 58,16" \
    -stroke none -fill black -font "$BOLD" -pointsize 14 -draw "text 25,21 'A'"

# A cell, an ammeter and two resistors in series.
gif circuit_series -size 250x160 xc:white -fill none -stroke black -strokewidth 2 \
    -draw "line 20,40 65,40 rectangle 65,30 105,50 line 105,40 145,40 rectangle 145,30 185,50 line 185,40 230,40" \
    -draw "line 230,40 230,120 line 230,120 162,120 circle 150,120 150,108 line 138,120 130,120" \
    -draw "line 130,104 130,136 line 118,120 20,120 line 20,120 20,40" \
    -strokewidth 5 -draw "line 121,110 121,130" \
    -stroke none -fill black -font "$BOLD" -pointsize 14 -draw "text 145,125 'A'" \
    -font "$FONT" -pointsize 13 \
    -draw "text 55,22 'R1 = 2 Ом' text 135,22 'R2 = 3 Ом' text 95,153 'U = 10 В'"

# Two resistors in parallel between the points a and b.
gif circuit_parallel -size 250x150 xc:white -fill none -stroke black -strokewidth 2 \
    -draw "line 10,75 50,75 line 50,35 50,115 line 200,35 200,115 line 200,75 240,75" \
    -draw "line 50,35 105,35 rectangle 105,25 145,45 line 145,35 200,35" \
    -draw "line 50,115 105,115 rectangle 105,105 145,125 line 145,115 200,115" \
    -stroke none -fill black -draw "circle 50,75 50,79 circle 200,75 200,79" \
    -font "$FONT" -pointsize 13 \
    -draw "text 92,18 'R1 = 3 Ом' text 92,143 'R2 = 6 Ом' text 12,68 'a' text 230,68 'b'"

# v = 2t: from rest to 10 m/s in 5 s.
gif graph_vt -size 230x200 xc:white -stroke '#D0D0D0' -strokewidth 1 \
    -draw "line 70,170 70,20 line 100,170 100,20 line 130,170 130,20 line 160,170 160,20 line 190,170 190,20" \
    -draw "line 40,140 210,140 line 40,110 210,110 line 40,80 210,80 line 40,50 210,50 line 40,20 210,20" \
    -stroke black -strokewidth 2 -draw "line 40,175 40,8 line 35,170 218,170" \
    -fill black -draw "polygon 36,14 44,14 40,6 polygon 212,166 212,174 220,170" \
    -stroke '#0040C0' -strokewidth 3 -draw "line 40,170 190,20" \
    -stroke none -fill black -font "$FONT" -pointsize 12 \
    -draw "text 66,186 '1' text 96,186 '2' text 126,186 '3' text 156,186 '4' text 186,186 '5' text 206,192 't, с'" \
    -draw "text 24,144 '2' text 24,114 '4' text 24,84 '6' text 24,54 '8' text 18,24 '10' text 46,12 'v, м/с'"

# Speed graphs for the answers, 70x32: vgraph <name> <draw primitives of the line>
vgraph() {
    gif "$1" -size 70x32 xc:white -fill none -stroke black -strokewidth 1 \
        -draw "line 6,2 6,29 line 6,29 67,29" -stroke '#0040C0' -strokewidth 2 -draw "$2" \
        -stroke none -fill black -font "$FONT" -pointsize 8 -draw "text 8,8 'v' text 62,26 't'"
}
vgraph vgraph_uniform "line 7,15 64,15"
vgraph vgraph_accelerating "line 7,28 60,6"
vgraph vgraph_braking "line 7,6 60,28"
vgraph vgraph_curve "path 'M 7,28 Q 45,28 62,5'"
