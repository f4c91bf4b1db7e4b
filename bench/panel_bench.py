#!/usr/bin/python3
"""What the control panel costs, on the embedded emulated synth (a private service,
settings and state directory), each figure as min/median/max of RUNS runs:

- the state read of a full bank (128 programs, 128 keymaps, 500 sample headers) by the
  tool's core beside the bare C calls it needs, side by side in one run of
  sorcom_panel_state_bench, in-process and forwarded to sorcomd (goal: the core at most
  1.2 times the bare calls);
- page open to the first bank list of that bank in headless Chromium against `sorcom
  panel` (from the start of the navigation to the page's own performance mark), each open
  after a change that makes the panel read the banks again (goal: under 1 s);
- Quit with one page open: from the page's Quit call to the end of the process (goal:
  within 0.5 s);
- a jammed panel: with 200 half-open connections (a header line each, never the rest) and
  50 open pages, another page's first bank list and its volume set (each from its start to
  its answer, by the page's own timing; goal: within 1 s each);
- a 1 MB WAV loaded through the page (from the moment it is chosen until the page says it
  is loaded) against the same load with `sorcom sample load` as its own process.

  bench/panel_bench.py [BUILD_DIR] [RUNS]
"""
import json
import math
import os
import shutil
import socket
import statistics
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request
import wave

from selenium import webdriver
from selenium.webdriver.chrome.service import Service

BUILD = sys.argv[1] if len(sys.argv) > 1 else 'build'
RUNS = max(5, int(sys.argv[2]) if len(sys.argv) > 2 else 5)
TOOL = os.path.join(BUILD, 'tools', 'sorcom', 'sorcom')
STATE_BENCH = os.path.join(BUILD, 'bench', 'sorcom_panel_state_bench')


def make_wav(path, size):
    """A 16-bit mono 44.1 kHz sine whose data is `size` bytes."""
    frames = size // 2
    with wave.open(path, 'wb') as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(44100)
        w.writeframes(b''.join(struct.pack('<h', int(12000 * math.sin(2 * math.pi * 220 * i / 44100))) for i in range(frames)))


def summary(name, values, unit='s', scale=1.0):
    v = [x * scale for x in values]
    print(f'{name:<52} min {min(v):8.3f} {unit}  median {statistics.median(v):8.3f} {unit}  '
          f'max {max(v):8.3f} {unit}  ({len(v)} runs)')
    return statistics.median(v)


def wait(predicate, timeout=120):
    end = time.time() + timeout
    while time.time() < end:
        v = predicate()
        if v:
            return v
        time.sleep(0.01)
    raise RuntimeError('timed out')


def state_read(env):
    """Per bank (0 scratch, 1 synth): the core's read, the bare calls and their ratio,
    measured side by side in every iteration, one value per repetition."""
    out = subprocess.run([STATE_BENCH, f'--benchmark_repetitions={RUNS}', '--benchmark_format=json',
                          '--benchmark_filter=SideBySide', '--benchmark_min_time=0.5'],
                         env=env, capture_output=True, text=True, check=True)
    runs = {}
    for b in json.loads(out.stdout)['benchmarks']:
        if b.get('run_type') != 'iteration':
            continue
        r = runs.setdefault(b['run_name'].split('/')[-1], {'core': [], 'bare': [], 'ratio': []})
        r['core'].append(b['core_ms'])
        r['bare'].append(b['bare_ms'])
        r['ratio'].append(b['ratio'])
    return runs


def start_panel(env):
    panel = subprocess.Popen([TOOL, 'panel', '--no-open'], env=env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL, text=True)
    line = panel.stdout.readline()
    return panel, line[line.index('http://'):].strip()


def post(url, name, body):
    base, token = url.split('/#token=')
    req = urllib.request.Request(f'{base}/api/{name}', method='POST', data=json.dumps(body).encode())
    req.add_header('X-Sorcom-Token', token)
    req.add_header('Origin', base)
    req.add_header('Content-Type', 'application/json')
    with urllib.request.urlopen(req, timeout=60) as res:
        return res.status


def main():
    tmp = tempfile.mkdtemp(prefix='panel-bench-')
    env = dict(os.environ)
    for var in ('DISPLAY', 'WAYLAND_DISPLAY', 'XDG_RUNTIME_DIR'):
        env.pop(var, None)
    env.update({'SORCOM_SERVICE': os.path.join(tmp, 'run', 'sorcomd.socket'), 'SORCOM_WINDIR': os.path.join(tmp, 'win'),
                'XDG_STATE_HOME': os.path.join(tmp, 'state'), 'SORCOMD_LINGER_MS': '2000'})
    os.makedirs(env['SORCOM_WINDIR'])
    print(f'load before: {open("/proc/loadavg").read().split()[:3]} on {os.cpu_count()} CPUs')

    # The state read, in-process and forwarded to the service.
    # Each mode in directories of its own: a service serves one state and one settings
    # directory, and the forwarded one ends by itself (SORCOMD_LINGER_MS) after its run.
    for mode, service in (('in-process', 'off'), ('forwarded', os.path.join(tmp, 'run-state-read', 'sorcomd.socket'))):
        e = dict(env, SORCOM_SERVICE=service, SORCOM_WINDIR=os.path.join(tmp, f'win-{mode}'),
                 XDG_STATE_HOME=os.path.join(tmp, f'state-{mode}'))
        os.makedirs(e['SORCOM_WINDIR'], exist_ok=True)
        runs = state_read(e)
        for bank, arg in (('scratch bank', '0'), ('synth bank', '1')):
            summary(f'state read, {bank}, {mode}: core', runs[arg]['core'], 'ms')
            summary(f'state read, {bank}, {mode}: bare C calls', runs[arg]['bare'], 'ms')
            summary(f'state read, {bank}, {mode}: core / bare', runs[arg]['ratio'], '  ')
        print(f'{"":52} (goal: core / bare at most 1.20)')

    wav = os.path.join(tmp, 'one-megabyte.wav')
    make_wav(wav, 1 << 20)
    other = [TOOL, '-q']
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which('chromium') or '/usr/bin/chromium'
    for a in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
              '--disable-component-update', '--disable-sync', '--user-data-dir=' + os.path.join(tmp, 'chromium')):
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    driver = webdriver.Chrome(service=Service(shutil.which('chromedriver') or '/usr/bin/chromedriver'), options=options)
    panel = None
    try:
        # The full bank in the service's synth, then the page opened on it.
        subprocess.run([STATE_BENCH, '--fill-only'], env=env, check=True, stdout=subprocess.DEVNULL)
        panel, url = start_panel(env)
        mark = "const m = performance.getEntriesByName('first-bank-list'); return m.length ? m[0].startTime : null;"
        rows = "return document.querySelectorAll('#bank-synth tbody tr').length"
        page_open = []
        for i in range(RUNS):
            # A change by another program while no page is open: the panel reads the whole
            # bank again for the page that opens.
            driver.get('about:blank')
            subprocess.run(other + ['volume', str(60 + i)], env=env, check=True, stdout=subprocess.DEVNULL)
            time.sleep(1.2)  # the panel's watcher sees it
            driver.get(url)
            page_open.append(wait(lambda: driver.execute_script(mark)) / 1000.0)
            if driver.execute_script(rows) != 128:
                raise RuntimeError('the page does not show the full bank')
        summary('page open to the first bank list (128 programs, 500 headers)', page_open)

        by_page, by_tool = [], []
        for i in range(RUNS):
            subprocess.run(other + ['synth', 'reset'], env=env, check=True, stdout=subprocess.DEVNULL)
            start = time.perf_counter()
            subprocess.run(other + ['sample', 'load', wav, '--program', '100'], env=env, check=True, stdout=subprocess.DEVNULL)
            by_tool.append(time.perf_counter() - start)
            subprocess.run(other + ['synth', 'reset'], env=env, check=True, stdout=subprocess.DEVNULL)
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
            # Program 100 holds a ROM program: the page asks, the answer is at once.
            wait(lambda: driver.execute_script('return document.getElementById("confirm").open'))
            asked = driver.execute_script('return performance.now()')
            driver.find_element('css selector', '#confirm-buttons button[value=replace]').click()
            answered = driver.execute_script('return performance.now()')
            t1 = wait(lambda: driver.execute_script('return window.__t1'))
            by_page.append((t1 - driver.execute_script('return window.__t0') - (answered - asked)) / 1000.0)
        # The jam: half-open connections and fifty pages, then one more page at a time.
        host, port = url.split('//')[1].split('/')[0].split(':')
        jams = []
        main_tab = driver.current_window_handle
        listed, volume_set = [], []
        try:
            for _ in range(200):
                j = socket.create_connection((host, int(port)))
                j.sendall(f'GET / HTTP/1.1\r\nHost: {host}:{port}\r\n'.encode())  # and never more
                jams.append(j)
            for _ in range(50):
                driver.switch_to.new_window('tab')
                driver.get(url)
            wait(lambda: driver.execute_script(rows) > 0)
            for i in range(RUNS):
                driver.switch_to.new_window('tab')
                driver.get(url)
                listed.append(wait(lambda: driver.execute_script(mark)) / 1000.0)
                wait(lambda: driver.execute_script("return document.getElementById('link').textContent") == 'live')
                driver.execute_script(
                    'const v = document.getElementById("volume"); v.value = arguments[0];'
                    'v.dispatchEvent(new Event("input")); v.dispatchEvent(new Event("change"));', 90 + i)
                volume_set.append(wait(lambda: driver.execute_script(
                    "const e = performance.getEntriesByType('resource').filter(r => r.name.endsWith('/api/volume'));"
                    "return e.length && e[0].responseEnd > 0 ? e[0].responseEnd - e[0].startTime : null;")) / 1000.0)
                driver.close()
                driver.switch_to.window(driver.window_handles[-1])
        finally:
            for j in jams:
                j.close()
            for handle in driver.window_handles:
                if handle != main_tab:
                    driver.switch_to.window(handle)
                    driver.close()
            driver.switch_to.window(main_tab)
        summary('jammed: another page\'s first bank list', listed)
        summary('jammed: its volume set', volume_set)
        print(f'{"":52} (goal: within 1 s each)')

        tool = summary('1 MB WAV, sorcom sample load', by_tool)
        page = summary('1 MB WAV, through the page (the question left out)', by_page)
        print(f'{"":52} page / tool: {page / tool:.2f}')
        panel.terminate()
        panel.wait(10)
        panel = None

        quit_times = []
        for _ in range(RUNS):
            panel, url = start_panel(env)
            driver.get(url)
            wait(lambda: driver.execute_script("return document.getElementById('link').textContent") == 'live')
            start = time.perf_counter()
            post(url, 'quit', {})
            panel.wait(10)
            quit_times.append(time.perf_counter() - start)
            panel = None
        summary('Quit with one page open, to the end of the process', quit_times)
    finally:
        driver.quit()
        if panel is not None:
            panel.terminate()
            panel.wait(10)
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == '__main__':
    main()
