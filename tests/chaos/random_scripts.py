#!/usr/bin/env python3
"""Random user actions against the real scene: taps, drags, holds, typed junk, odd numbers,
store edits behind the app's back, pictures that are no pictures, restarts. Whatever happens,
the program must answer with exit 0, 1 or 2 and never crash. A failing command is dropped and
the script run again, so the actions reach deep into every screen. Seeded: the same every run.

Usage: random_scripts.py QIONGZHOU SCRIPTS SEED FIXTURES_DIR
"""
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

# nothing but this machine is ever contacted: the weather service is a closed loopback port
LOOPBACK_ENV = dict(os.environ, QZ_LOOPBACK_ONLY="1",
                    QIONGZHOU_WEATHER_HOST=os.environ.get("QIONGZHOU_WEATHER_HOST") or "http://127.0.0.1:9")

bin_ = sys.argv[1]; n = int(sys.argv[2]); seed = int(sys.argv[3]); fixtures = sys.argv[4]
rnd = random.Random(seed)
targets = ["UIcontroller:btn_leftBtn","UIcontroller:leftUI/close","UIcontroller:gameInfoAboutUI/btn_close",
 "MainUI:btn_IDCard","Chat:CHATui/btn_send","Chat:CHATui/input_chatValue","Chat.chatPressonPreant//TARQ",
 "Chat.chatPressonPreant//程远舟","Engine:SliderBG/Slider","TimerUI.btn_start","TimerUI.btn_pase","TimerUI:TimerStop",
 "TimerUI:Clock/sec+","TimerUI:Clock/hour-","daohang:camReset","daohang:btn_audio","daohang:endPos/btn","daohang:startPos/btn",
 "UIcontroller.mapObj//北京","UIcontroller.mapObj//上海","TARQstart:handui/btn_touch","TARQstart.btn_pas[0]","TARQstart.btn_sencleStart",
 "chouqiaUI.btn_okC1","chouqiaUI.btn_okC2","chouqiaUI.btn_okC3","chouqiaUI.input_name","chouqiaUI.input_age","chouqiaUI.input_height",
 "SlideScrollView:","work.btn_head","work.btn_code","Setting:btn_save","Setting:btn_quit","IPLocationExample:",
 "@确  认","@抽 签","@身份信息","@通讯","@导航"]
texts = ["", "0", "-5", "abc", "9"*40, "北京&x=1#", "发送位置信息：", "1e39", "nan", "<color=#ff0000>红</color>", "a\\nb", "😀"*50, " ", "0050", "3.5"]
keys = ["USERNAME","USERAGE","USERHEIGHT","CHATCOUNT","CHATNAME3","CHOUQIANFINAL","CHOUQIANCOUNT","sceebvalue","HEADPATH","CITYNAME","IDTYPE"]
def q(s): return '"' + s.replace('"','') + '"'
def cmd():
    r = rnd.random()
    t = rnd.choice(targets)
    c = rnd.choice(["screen","tap","hold","drag","type","slide","wait","pref-set","pref-del","device","pick","send","pointer","pinch","frame","restart","key","key","text"])
    if c=="screen": return f"screen {rnd.choice([-1,0,1,2,3,4,5,6,7,8,9,10,11,12,13,99])}"
    if c=="tap": return f"tap {t}"
    if c=="hold": return f"hold {t} {rnd.choice([0,0.1,0.2,0.21,1,3.1])}"
    if c=="drag": return f"drag {t} {rnd.randint(-3000,3000)} {rnd.randint(-3000,3000)} {rnd.choice([0,0.1,0.5])}"
    if c=="type": return f"type {t} {q(rnd.choice(texts))}"
    if c=="slide": return f"slide {t} {rnd.choice(['-100','0','0.5','1','8.5','10','1000','1670','nan'])}"
    if c=="wait": return f"wait {rnd.choice([0,0.05,0.5,1,3,11])}"
    if c=="pref-set":
        ty = rnd.choice(["text","int","float"]); v = {"text":q(rnd.choice(texts)),"int":str(rnd.choice([0,-1,7,9,2147483647,-2147483648])),"float":str(rnd.choice([0,-1,0.5,1e30,182]))}[ty]
        return f"pref-set {rnd.choice(keys)} {ty} {v}"
    if c=="pref-del": return f"pref-del {rnd.choice(keys)}"
    if c=="device": return rnd.choice(["device battery -1","device battery 0.57","device battery-status charging","device network none","device network lan","device brightness 0"])
    if c=="pick": return rnd.choice(["pick cancel","pick /nonexistent.png","pick /tmp","pick " + os.path.join(fixtures, "cut.jpg"), "pick " + os.path.join(fixtures, "head.png"),"pick /dev/zero"])
    if c=="send": return f"send UIcontroller: {rnd.choice(['Alert','ChangeUI','ChangeScreenValue','Nope'])} {q(rnd.choice(texts+['3','-7','1e9']))}"
    if c=="pointer": return f"pointer {rnd.choice(['down','move','up'])} {rnd.randint(-100,2100)} {rnd.randint(-100,1200)}"
    if c=="pinch": return f"pinch {rnd.randint(0,1920)} {rnd.randint(0,1080)} {rnd.randint(0,800)} {rnd.randint(0,800)} {rnd.choice([0.1,0.5])}"
    if c=="frame": return f"frame {rnd.randint(0,30)}"
    if c=="key": return "key " + rnd.choice(["esc","enter","tab","shift+tab","backspace","delete","left","shift+right","home","shift+end","page-up","page-down","3","ctrl+a","ctrl+c","ctrl+x","ctrl+v","ctrl+q","up"])
    if c=="text": return f"text {q(rnd.choice(texts))}"
    return "restart"
bad = 0
for i in range(n):
    lines = ["frame 2"] + [cmd() for _ in range(40)]
    # keep going past failures: each line alone
    d = tempfile.mkdtemp()
    script = "\n".join(lines) + "\n"
    # run each prefix that fails? run lines with failures ignored by splitting: simple approach runs whole script; failures stop it
    for attempt in range(25):
        p = subprocess.run([bin_, "--headless","--data",d,"--config","/dev/null","--seed",str(i),"--script","-"], input=script.encode(), capture_output=True, timeout=300, env=LOOPBACK_ENV)
        if p.returncode != 1 and p.returncode != 2: break
        m = re.search(rb"line (\d+):", p.stderr)
        if not m: break
        k = int(m.group(1)) - 1
        if k >= len(lines): break
        del lines[k]
        script = "\n".join(lines) + "\n"
    if p.returncode not in (0,1,2):
        bad += 1
        print("CRASH: exit", p.returncode, "on this script:\n" + script + "\n" + p.stderr.decode(errors="replace")[-800:])
    shutil.rmtree(d, ignore_errors=True)
print(f"random scripts: {n} run, {bad} crashed")
sys.exit(1 if bad else 0)
