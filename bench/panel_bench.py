#!/usr/bin/python3
"""What the control panel costs a person, in headless Chromium against `sorcom panel` on
the embedded emulated synth (a private service, settings and state directory):

- page load to the first bank list: from the start of the navigation to the moment the
  page first shows the synth bank's programs (the page's own performance mark);
- a 1 MB WAV file loaded through the page (from the moment it is chosen, through the
  upload and the load, until the page says it is loaded) against the same load with `sorcom sample load` as its
  own process on the same service. The goal is at most 1.2 times the tool's time.

The synth is reset between loads so that its sample memory never runs out. Prints the
min/median/max of each and the ratio of the medians; PANEL_BENCH_SPLIT=1 also prints, per
load through the page, how long its request took (upload and load together).
  bench/panel_bench.py [BUILD_DIR] [RUNS]
"""
import math
import os
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import wave

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BUILD = sys.argv[1] if len(sys.argv) > 1 else 'build'
RUNS = int(sys.argv[2]) if len(sys.argv) > 2 else 5
TOOL = os.path.join(BUILD, 'tools', 'sorcom', 'sorcom')


def make_wav(path, size):
    """A 16-bit mono 44.1 kHz sine whose data is `size` bytes."""
    frames = size // 2
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 220 * i / 44100))) for i in range(frames)))


def summary(name, values):
    print(f'{name:<34} min {min(values):.3f} s  median {statistics.median(values):.3f} s  '
          f'max {max(values):.3f} s  ({len(values)} runs)')
    return statistics.median(values)


def wait(predicate, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        v = predicate()
        if v:
            return v
        time.sleep(0.02)
    raise RuntimeError('timed out')


def main():
    tmp = tempfile.mkdtemp(prefix='panel-bench-')
    env = dict(os.environ)
    env.pop('DISPLAY', None)
    env.pop('WAYLAND_DISPLAY', None)
    env.update({'SORCOM_SERVICE': os.path.join(tmp, 'run', 'sorcomd.socket'), 'SORCOM_WINDIR': os.path.join(tmp, 'win'),
                'XDG_STATE_HOME': os.path.join(tmp, 'state'), 'SORCOMD_LINGER_MS': '500'})
    os.makedirs(env['SORCOM_WINDIR'])
    wav = os.path.join(tmp, 'one-megabyte.wav')
    make_wav(wav, 1 << 20)
    other = [TOOL, '-q', '--state', os.path.join(tmp, 'other.state')]
    panel = subprocess.Popen([TOOL, 'panel', '--no-open'], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    line = panel.stdout.readline()
    url = line[line.index('http://'):].strip()
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    for a in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + os.path.join(tmp, 'chromium')):
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver') or '/usr/bin/chromedriver'), options=options)
    try:
        driver.get(url)  # the first visit sets the cookie
        mark = "const m = performance.getEntriesByName('first-bank-list'); return m.length ? m[0].startTime : null;"
        wait(lambda: driver.execute_script(mark))
        page_load = []
        for _ in range(RUNS):
            driver.get(url.split('/?')[0] + '/')
            page_load.append(wait(lambda: driver.execute_script(mark)) / 1000.0)

        by_page, by_tool = [], []
        for i in range(RUNS):
            subprocess.run(other + ['synth', 'reset'], env=env, check=True, stdout=subprocess.DEVNULL)
            start = time.perf_counter()
            subprocess.run(other + ['sample', 'load', wav, '--program', '100'], env=env, check=True, stdout=subprocess.DEVNULL)
            by_tool.append(time.perf_counter() - start)

            subprocess.run(other + ['synth', 'reset'], env=env, check=True, stdout=subprocess.DEVNULL)
            # The page's own refresh after the reset (the watcher notices it) is over.
            time.sleep(1.0)
            quiet = 0
            while quiet < 3:
                busy = driver.execute_script("return document.body.classList.contains('refreshing')")
                quiet = 0 if busy else quiet + 1
                time.sleep(0.1)
            driver.execute_script(
                "document.getElementById('load-program').value = 100;"
                "const s = document.getElementById('progress-status'); window.__t0 = null; window.__t1 = null;"
                "document.getElementById('file-input').addEventListener('change', () => { window.__t0 = performance.now(); }, {once: true});"
                "new MutationObserver((_, o) => { if (s.textContent.startsWith('Loaded')) { window.__t1 = performance.now(); o.disconnect(); } })"
                ".observe(s, {childList: true, characterData: true, subtree: true});")
            driver.find_element('id', 'file-input').send_keys(wav)
            t1 = wait(lambda: driver.execute_script('return window.__t1'))
            by_page.append((t1 - driver.execute_script("return window.__t0")) / 1000.0)
            if os.environ.get('PANEL_BENCH_SPLIT'):
                # Where the page's time went: its load request (the upload and the load).
                print('  load request (ms):', driver.execute_script(
                    "return performance.getEntriesByType('resource').filter(e => /api.load/.test(e.name))"
                    ".slice(-1).map(e => Math.round(e.duration));"))
        summary('page load to the first bank list', page_load)
        tool = summary('1 MB WAV, sorcom sample load', by_tool)
        page = summary('1 MB WAV, through the page', by_page)
        print(f'page / tool: {page / tool:.2f} (goal: at most 1.20)')
    finally:
        driver.quit()
        panel.terminate()
        panel.wait(10)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
