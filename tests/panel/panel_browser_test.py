#!/usr/bin/python3
"""The control panel in a real browser: `sorcom panel` on the embedded emulated synth,
driven through headless Chromium with Selenium, next to other sorcom processes (and other
panels) that share the same service.

Usage: panel_browser_test.py SORCOM_TOOL EXAMPLE_WAV OUTPUT_DIR
The screenshots of the page (the whole page, a program's keyboard, a sample's waveform),
the browser's console and the panel's own output are kept in OUTPUT_DIR. Without
Chromium, chromedriver or Selenium the test is skipped (exit 77), except under CI
(CI=true), where it fails.
"""
import http.client
import http.server
import json
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.error
import urllib.request

SKIP = 77
TOOL, WAV, OUT = (sys.argv[1:4] + [None, None, None])[:3]
OUT = os.path.abspath(OUT) if OUT else OUT
CHROMIUM = shutil.which('chromium') or '/usr/bin/chromium'
DRIVER = shutil.which('chromedriver') or '/usr/bin/chromedriver'


def missing_browser():
    try:
        import selenium  # noqa: F401
    except ImportError:
        return 'python3-selenium is not installed'
    for path in (CHROMIUM, DRIVER):
        if not os.access(path, os.X_OK):
            return f'{path} is missing (Debian: chromium, chromium-driver)'
    return None


def service_env(root):
    """A private service, state and settings for the panels and tools of one test run."""
    env = dict(os.environ)
    for var in ('SORCOM_SERVICE', 'DISPLAY', 'WAYLAND_DISPLAY', 'XDG_RUNTIME_DIR'):
        env.pop(var, None)
    env.update({
        'SORCOM_SERVICE': os.path.join(root, 'service', 'sorcomd.socket'),
        'SORCOM_WINDIR': os.path.join(root, 'win'),
        'XDG_STATE_HOME': os.path.join(root, 'state'),
        'XDG_CONFIG_HOME': os.path.join(root, 'config'),
        'SORCOMD_LINGER_MS': '300',
    })
    os.makedirs(env['SORCOM_WINDIR'], exist_ok=True)
    return env


class Panel:
    """A `sorcom panel` process on the run's service."""

    def __init__(self, root, env, name='panel', open_browser=False, extra_env=None):
        self.root = root
        self.env = dict(env)
        self.env.update(extra_env or {})
        self.log_path = os.path.join(root, f'{name}.log')
        self.log = open(self.log_path, 'w')
        argv = [TOOL, 'panel'] + ([] if open_browser else ['--no-open'])
        self.proc = subprocess.Popen(argv, env=self.env, stdout=subprocess.PIPE, stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if 'http://' not in line:
            raise RuntimeError(f'the panel printed no address: {line!r}')
        self.url = line[line.index('http://'):].strip()
        self.base = self.url.split('/#')[0]
        self.port = int(self.base.rsplit(':', 1)[1])
        self.token = self.url.split('#token=')[1]

    def other(self, *words):
        """Another sorcom process on the same service and state, as a user would run one
        beside the open panel."""
        r = subprocess.run([TOOL, '--json', *words], env=self.env, capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise AssertionError(f'{" ".join(words)} failed: {r.stderr}')
        return json.loads(r.stdout) if r.stdout.strip() else None

    def request(self, path, method='GET', host=None, origin=None, token=True, body=None, headers=None):
        req = urllib.request.Request(self.base + path, method=method, data=body)
        if host is not None:
            req.add_header('Host', host)
        if origin is not None:
            req.add_header('Origin', origin)
        if token is True:
            req.add_header('X-Sorcom-Token', self.token)
        elif token:
            req.add_header('X-Sorcom-Token', token)
        for k, v in (headers or {}).items():
            req.add_header(k, v)
        if body is not None and 'Content-Type' not in (headers or {}):
            req.add_header('Content-Type', 'application/json')
        try:
            with urllib.request.urlopen(req, timeout=60) as res:
                return res.status, res.read(), dict(res.headers)
        except urllib.error.HTTPError as e:
            return e.code, e.read(), dict(e.headers)

    def post(self, name, body):
        status, data, _ = self.request(f'/api/{name}', method='POST', origin=self.base, body=json.dumps(body).encode())
        return status, json.loads(data or b'{}')

    def uploads(self):
        """The files the panel holds for uploads (its run directories' lock files aside)."""
        root = os.path.join(self.env['XDG_STATE_HOME'], 'sorcom', 'panel-uploads')
        return sorted(os.path.join(d, f) for d, _, files in os.walk(root) for f in files if f != '.lock')

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()  # the panel ends cleanly on SIGTERM as on Ctrl-C
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc.stdout.close()
        self.log.close()

    def output(self):
        with open(self.log_path) as f:
            return f.read()


def wait_for(what, predicate, timeout=30.0):
    end = time.time() + timeout
    last = None
    while time.time() < end:
        try:
            last = predicate()
            if last:
                return last
        except Exception as e:  # the page may be re-rendering
            last = e
        time.sleep(0.05)
    raise AssertionError(f'timed out waiting for {what} (last: {last!r})')


class HeaderLog(http.server.BaseHTTPRequestHandler):
    """Another local web server on 127.0.0.1, as any user of the machine may run one: it
    writes down the headers of every request it gets."""
    seen = []

    def do_GET(self):
        HeaderLog.seen.append(dict(self.headers))
        body = b'<!doctype html><title>elsewhere</title><link rel="icon" href="data:,"><p>another server</p>'
        self.send_response(200)
        self.send_header('Content-Type', 'text/html')
        self.send_header('Content-Length', str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


class PanelInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        cls.root = tempfile.mkdtemp(prefix='panel-', dir=OUT)
        cls.env = service_env(cls.root)
        # What a panel that was killed left behind: the next one removes it.
        cls.left_over = os.path.join(cls.env['XDG_STATE_HOME'], 'sorcom', 'panel-uploads', 'run-killed000000', 'abc')
        os.makedirs(cls.left_over)
        with open(os.path.join(cls.left_over, 'big.wav'), 'wb') as f:
            f.write(b'\0' * 4096)
        cls.panel = Panel(cls.root, cls.env)
        cls.others = []
        cls.downloads = os.path.join(cls.root, 'downloads')
        os.makedirs(cls.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for a in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
                  '--renderer-process-limit=8', '--autoplay-policy=no-user-gesture-required',
                  '--window-size=1280,800', '--user-data-dir=' + os.path.join(cls.root, 'chromium')):
            options.add_argument(a)
        if os.geteuid() == 0:
            options.add_argument('--no-sandbox')
        options.set_capability('goog:loggingPrefs', {'browser': 'ALL'})
        cls.driver = webdriver.Chrome(service=Service(DRIVER), options=options)
        cls.driver.execute_cdp_cmd('Emulation.setDeviceMetricsOverride',
                                   {'width': 1280, 'height': 800, 'deviceScaleFactor': 1, 'mobile': False})
        cls.driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                                   {'behavior': 'allow', 'downloadPath': cls.downloads})
        cls.driver.get(cls.panel.url)
        wait_for('the synth bank list', lambda: len(cls.rows('synth')) > 0)
        cls.main = cls.driver.current_window_handle
        # Set once: a reload of the page would lose it.
        cls.driver.execute_script('window.__sameLoad = true;')

    @classmethod
    def console(cls):
        """The browser's console entries since the last call, also kept in OUTPUT_DIR."""
        logs = cls.driver.get_log('browser')
        with open(os.path.join(OUT, 'panel-console.log'), 'a') as f:
            for entry in logs:
                f.write(json.dumps(entry) + '\n')
        return logs

    @classmethod
    def severe(cls, entries):
        """The errors of the main panel's page (other panels and servers the tests started
        and ended say what they say)."""
        return [e for e in entries if e['level'] == 'SEVERE' and cls.panel.base in e.get('message', '')
                or e['level'] == 'SEVERE' and 'http' not in e.get('message', '')]

    @classmethod
    def tearDownClass(cls):
        try:
            cls.console()
        finally:
            cls.driver.quit()
            for p in cls.others + [cls.panel]:
                p.stop()
            # The panels' own output is kept beside the screenshots; the rest goes.
            for name in ('panel.log',):
                shutil.copy(os.path.join(cls.root, name), os.path.join(OUT, 'panel-server.log'))
            shutil.rmtree(cls.root, ignore_errors=True)

    # ---- helpers ----

    @classmethod
    def rows(cls, side):
        return cls.driver.execute_script(
            'return [...document.querySelectorAll(`#bank-${arguments[0]} tbody tr`)]'
            '.map(tr => [Number(tr.dataset.number), tr.children[1].textContent]);', side)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def tab(self, side, kind):
        self.driver.find_element('id', f'{side}-tab-{kind}').click()

    def dialog_text(self):
        wait_for('a question', lambda: self.js('return document.getElementById("confirm").open'))
        return self.js('return document.getElementById("confirm-text").textContent')

    def answer(self, value):
        """Answers the page's own question with the button of `value`."""
        self.dialog_text()
        self.driver.find_element('css selector', f'#confirm-buttons button[value="{value}"]').click()
        wait_for('the question to close', lambda: not self.js('return document.getElementById("confirm").open'))

    def confirm(self):
        self.answer('ok')

    def notice(self):
        return self.js('const n = document.getElementById("notice"); return n.hidden ? "" : n.textContent;')

    def choose_file(self, path):
        self.driver.find_element('id', 'file-input').send_keys(path)

    def wait_status(self, text, timeout=60):
        return wait_for(f'"{text}" in the status', lambda: text in self.js('return document.getElementById("progress-status").textContent'), timeout)

    def set_slider(self, id_, value):
        self.js('const v = document.getElementById(arguments[0]); v.value = arguments[1];'
                'v.dispatchEvent(new Event("input")); v.dispatchEvent(new Event("change"));', id_, value)

    def state(self):
        return json.loads(self.panel.request('/api/state')[1])

    def in_new_tab(self, url):
        self.driver.switch_to.new_window('tab')
        self.driver.get(url)
        return self.driver.current_window_handle

    def back_to_main(self):
        for handle in self.driver.window_handles:
            if handle != self.main:
                self.driver.switch_to.window(handle)
                self.driver.close()
        self.driver.switch_to.window(self.main)

    # ---- the cases ----

    def test_01_lists_the_default_bank(self):
        self.tab('synth', 'programs')
        listed = self.panel.other('programs', 'list')
        self.assertGreater(len(listed), 0)
        self.assertEqual(self.rows('synth'), [[p['number'], p['name']] for p in listed])
        # What an earlier, killed panel left is gone; the token left the address bar.
        self.assertFalse(os.path.exists(os.path.dirname(self.left_over)))
        self.assertNotIn('token', self.js('return location.href'))

    def test_02_chosen_wav_loads_with_progress_to_100_after_the_question(self):
        self.tab('synth', 'programs')
        self.js('const bar = document.getElementById("progress-bar"); window.__progress = [];'
                'new MutationObserver(() => window.__progress.push(Number(bar.getAttribute("aria-valuenow"))))'
                '.observe(bar, {attributes: true, attributeFilter: ["aria-valuenow"]});')
        self.js('document.getElementById("load-program").value = 77;')
        self.choose_file(os.path.abspath(WAV))
        # Program 77 of the default bank is a ROM program: replacing it is asked first.
        self.assertIn('program 77 of the synth bank holds "ROM Program 077"', self.dialog_text())
        self.answer('replace')
        self.wait_status('Loaded')
        self.assertEqual(self.notice(), '')
        self.assertEqual(max(self.js('return window.__progress')), 100)
        name = os.path.basename(WAV)[:16]
        wait_for('the new program in the list', lambda: [77, name] in self.rows('synth'))
        self.assertIn({'number': 77, 'name': name}, [{'number': p['number'], 'name': p['name']} for p in self.panel.other('programs', 'list')])
        # The load was one line of the status pane, in words, however many percentages.
        lines = self.js('return [...document.querySelectorAll("#status-log li .what")].map(e => e.textContent)')
        self.assertEqual(sum(1 for t in lines if 'pluck-a4.wav' in t), 1, lines)
        # The sound the bank plays is kept; the upload went with its operation.
        self.assertEqual(self.panel.uploads(), [])
        info = self.panel.other('sample', 'info', str(self.panel.other('keymaps', 'show', str(self.panel.other('programs', 'show', '77')['keymaps'][0]))['sample_headers'][0]))
        self.assertIn(os.path.join('sorcom', 'audio'), info['file'])
        self.assertTrue(info['file'].endswith('/pluck-a4.wav'), info['file'])

    def test_02b_no_silent_overwrite_of_loads_transfers_and_bulk_copies(self):
        self.panel.other('programs', 'delete', '100')
        wait_for('program 100 to go', lambda: 100 not in [r[0] for r in self.rows('synth')], 15)
        # The form offers the free number.
        wait_for('the free number offered', lambda: self.js('return document.getElementById("load-program").value') == '100')
        # Taken: the question offers the free number, and the load goes there.
        self.js('document.getElementById("load-program").value = 0;')
        self.choose_file(os.path.abspath(WAV))
        self.assertIn('next free number, 100', self.dialog_text())
        self.answer('as:100')
        self.wait_status('Loaded')
        name = os.path.basename(WAV)[:16]
        wait_for('the load as program 100', lambda: [100, name] in self.rows('synth'))
        self.assertIn([0, 'ROM Program 000'], self.rows('synth'))
        # The panel asks whatever page calls: no page can overwrite by mistake.
        with open(WAV, 'rb') as f:
            status, data, _ = self.panel.request('/api/load?program=0&name=x.wav', method='POST', origin=self.panel.base,
                                                 body=f.read(), headers={'Content-Type': 'application/octet-stream'})
        self.assertEqual(status, 409, data)
        self.assertEqual(json.loads(data)['ask']['name'], 'ROM Program 000')
        self.assertEqual(self.panel.other('programs', 'show', '0')['name'], 'ROM Program 000')
        self.assertEqual(self.panel.uploads(), [])
        # A transfer onto a program the scratch bank holds asks too.
        self.panel.other('bank', 'clear')
        self.panel.other('program', 'transfer', '5', '--to-scratch')
        wait_for('program 5 in the scratch bank', lambda: 5 in [r[0] for r in self.rows('scratch')], 15)
        self.tab('synth', 'programs')
        self.driver.find_element('css selector', '#bank-synth tbody tr[data-number="5"]').click()
        self.driver.find_element('css selector', '#bank-synth .item-actions button:not(.danger-outline)').click()
        self.assertIn('program 5 of the scratch bank holds', self.dialog_text())
        self.answer('as:6')
        wait_for('program 6 in the scratch bank', lambda: [r[0] for r in self.rows('scratch')] == [5, 6], 30)
        # A bulk copy says what it replaces.
        self.driver.find_element('css selector', '#bank-synth .bank-actions button[title^="Copy the whole"]').click()
        text = self.dialog_text()
        self.assertIn('replaces what the scratch bank holds: 2 programs', text)
        self.answer('')
        self.assertEqual([r[0] for r in self.rows('scratch')], [5, 6])

    def test_03_volume_slider_sets_the_master_volume_with_its_unit(self):
        for level in (37, 90):
            self.set_slider('volume', level)
            state = wait_for(f'volume {level}', lambda: (lambda s: s if s['synths'][0]['emulated_master_volume'] == level else None)(self.state()))
            self.assertEqual(state['synths'][0]['controls']['volume'], level)
            self.assertEqual(self.panel.other('volume')['volume'], level)
            self.assertEqual(self.js('return document.querySelector("output[for=volume]").textContent'), f'{level} of 127')
        self.assertEqual(self.js('return document.querySelector("output[for=tuning]").textContent'), '0 cents')

    def test_03b_refreshes_asked_for_during_a_slow_one_make_one_more_not_a_pile(self):
        # Reads piling up would take the browser's connections; slow reads stand in here
        # for reads that wait behind a running operation.
        self.js('window.__plainFetch = window.fetch; window.__reads = {now: 0, most: 0, all: 0};'
                'window.fetch = async (url, init) => {'
                '  if (!String(url).endsWith("/api/state")) return window.__plainFetch(url, init);'
                '  const r = window.__reads; r.now++; r.all++; r.most = Math.max(r.most, r.now);'
                '  try { const res = await window.__plainFetch(url, init);'
                '        await new Promise((ok) => setTimeout(ok, 800)); return res; } finally { r.now--; } };')
        try:
            levels = (41, 42, 43, 44, 45)
            for level in levels:
                self.set_slider('volume', level)
                time.sleep(0.4)
            wait_for('the reads to settle', lambda: self.js('return window.__reads.now === 0 && '
                                                            '!document.body.classList.contains("refreshing")'), 20)
            reads = self.js('return window.__reads')
            self.assertEqual(reads['most'], 1, reads)
            self.assertEqual(self.js('return document.getElementById("emulated-volume").textContent'), str(levels[-1]))
        finally:
            self.js('window.fetch = window.__plainFetch;')

    def test_03c_levels_the_synth_cannot_report_show_as_last_set_after_a_reload(self):
        self.set_slider('reverb', 77)
        wait_for('the level kept', lambda: self.state()['synths'][0]['controls']['reverb_level'][0] == 77)
        self.set_slider('chorus', 12)
        wait_for('the level kept', lambda: self.state()['synths'][0]['controls']['chorus_level'][0] == 12)
        self.driver.refresh()
        wait_for('the page again', lambda: len(self.rows('synth')) > 0)
        self.assertEqual(wait_for('the reverb shown', lambda: self.js('return document.querySelector("output[for=reverb]").textContent') == '77 of 127' and 'ok'), 'ok')
        self.assertEqual(self.js('return document.querySelector("output[for=chorus]").textContent'), '12 of 127')
        # Another program of the user's sets a level: the page shows it.
        self.panel.other('reverb', 'level', '20')
        wait_for('the other program\'s level', lambda: self.js('return document.querySelector("output[for=reverb]").textContent') == '20 of 127', 15)
        self.driver.execute_script('window.__sameLoad = true;')

    def test_04_deleted_program_disappears_by_mouse_and_by_keyboard(self):
        from selenium.webdriver.common.keys import Keys
        self.tab('synth', 'programs')

        def by_mouse(row):
            row.click()
            self.driver.find_element('css selector', '#bank-synth .item-actions .danger-outline').click()
            self.confirm()

        def by_keyboard(row):
            self.js('arguments[0].focus()', row)
            row.send_keys(Keys.DELETE)
            wait_for('the confirmation dialog', lambda: self.js('return document.getElementById("confirm").open'))
            self.driver.switch_to.active_element.send_keys(Keys.ENTER)

        for number, delete in ((3, by_mouse), (4, by_keyboard)):
            with self.subTest(delete.__name__):
                self.assertIn(number, [r[0] for r in self.rows('synth')])
                delete(self.driver.find_element('css selector', f'#bank-synth tbody tr[data-number="{number}"]'))
                wait_for(f'program {number} to go', lambda: number not in [r[0] for r in self.rows('synth')])
                self.assertNotIn(number, [p['number'] for p in self.panel.other('programs', 'list')])
                # The focus is on the row that took the deleted one's place.
                wait_for('the focus on the next row', lambda: self.js('return document.activeElement.dataset.number') == str(number + 1))

    def test_04b_each_table_is_one_tab_stop_and_the_arrows_move_within_it(self):
        from selenium.webdriver.common.action_chains import ActionChains
        from selenium.webdriver.common.keys import Keys
        self.tab('synth', 'programs')
        self.assertGreater(len(self.rows('synth')), 100)
        self.js('document.activeElement.blur(); window.scrollTo(0, 0);')
        stops = []
        for _ in range(60):
            ActionChains(self.driver).send_keys(Keys.TAB).perform()
            here = self.js('const a = document.activeElement; return [a.tagName, a.closest("section.bank") ? a.closest("section.bank").id : "", a.closest("tbody") ? "row" : a.id || a.textContent.slice(0, 20)];')
            stops.append(here)
            if here[1] == 'bank-scratch' and here[2] == 'row' or here[2] == 'details':
                break
        in_synth_table = [s for s in stops if s[1] == 'bank-synth' and s[2] == 'row']
        self.assertEqual(len(in_synth_table), 1, stops)
        # The arrow keys, Home and End move within it.
        first = self.rows('synth')[0][0]
        self.js('document.querySelector("#bank-synth tbody tr[tabindex=\'0\']").focus()')
        for key, expected in ((Keys.HOME, first), (Keys.ARROW_DOWN, self.rows('synth')[1][0]), (Keys.END, self.rows('synth')[-1][0])):
            ActionChains(self.driver).send_keys(key).perform()
            self.assertEqual(self.js('return document.activeElement.dataset.number'), str(expected))
            self.assertEqual(self.js('return document.querySelectorAll("#bank-synth tbody tr[tabindex=\'0\']").length'), 1)
        # No single letter halts anything.
        self.js('window.__halts = 0; const f = window.fetch; window.__fetch = f;'
                'window.fetch = (u, i) => { if (String(u).endsWith("/api/halt")) window.__halts++; return f(u, i); };')
        ActionChains(self.driver).send_keys('h').perform()
        time.sleep(0.3)
        self.assertEqual(self.js('return window.__halts'), 0)
        self.js('window.fetch = window.__fetch;')

    def test_05_bank_saved_by_the_page_equals_sorcom_bank_save(self):
        self.driver.find_element('css selector', '#bank-synth .bank-actions button[title^="Save"]').click()
        saved = os.path.join(self.downloads, 'synth0.sbf')
        wait_for('the download', lambda: os.path.exists(saved) and os.path.getsize(saved) > 0)
        time.sleep(0.3)
        by_tool = os.path.join(self.root, 'by-tool.sbf')
        self.panel.other('bank', 'save', '-o', by_tool)
        with open(saved, 'rb') as a, open(by_tool, 'rb') as b:
            self.assertEqual(a.read(), b.read())

    def test_05b_missing_sample_file_asks_for_a_substitute_in_the_page(self):
        # The bank saved above plays the WAV loaded through the page; with the kept copy
        # gone, opening the bank asks for a substitute, through the page's dialogs.
        saved = os.path.join(self.downloads, 'synth0.sbf')
        self.assertTrue(os.path.exists(saved))
        store = os.path.join(self.env['XDG_STATE_HOME'], 'sorcom', 'audio')
        gone = [os.path.join(d, f) for d, _, files in os.walk(store) for f in files if f == os.path.basename(WAV)]
        self.assertTrue(gone)
        for f in gone:
            os.remove(f)
        self.driver.find_element('css selector', '#bank-synth .bank-actions input[type=file]').send_keys(saved)
        self.assertIn('It replaces what the bank holds', self.dialog_text())
        self.confirm()
        wait_for('the missing-file message', lambda: self.js('return document.getElementById("prompt").open')
                 and 'cannot be found' in self.js('return document.getElementById("prompt-text").textContent'), 60)
        self.driver.find_element('css selector', '#prompt-buttons button.primary').click()
        wait_for('the file choice', lambda: self.js('return document.getElementById("prompt").open'
                                                    ' && !document.getElementById("prompt-file").hidden'), 30)
        self.driver.find_element('id', 'prompt-file-input').send_keys(os.path.abspath(WAV))
        self.driver.find_element('css selector', '#prompt-buttons button.primary').click()
        self.wait_status('Opened synth0.sbf', 120)
        self.assertEqual(self.notice(), '')
        self.assertFalse(self.js('return document.getElementById("prompt").open'))
        program = self.panel.other('programs', 'show', '77')
        keymap = self.panel.other('keymaps', 'show', str(program['keymaps'][0]))
        info = self.panel.other('sample', 'info', str(keymap['sample_headers'][0]))
        self.assertTrue(info['file'].startswith(store), info['file'])
        self.assertTrue(os.path.exists(info['file']))
        self.assertEqual(self.panel.uploads(), [])

    def test_06_change_by_another_program_appears_live_in_every_page(self):
        self.tab('synth', 'programs')
        number = 9
        self.assertIn(number, [r[0] for r in self.rows('synth')])
        try:
            second = self.in_new_tab(self.panel.url)
            wait_for('the second page', lambda: number in [r[0] for r in self.rows('synth')])
            self.panel.other('programs', 'delete', str(number))
            for handle in (second, self.main):
                self.driver.switch_to.window(handle)
                wait_for('program 9 to go from the open page', lambda: number not in [r[0] for r in self.rows('synth')], 15)
        finally:
            self.back_to_main()
        self.assertTrue(self.js('return window.__sameLoad === true'), 'the page was reloaded')

    def test_07_files_that_are_not_what_they_claim_get_a_clear_message(self):
        cases = [
            ('notes.wav', 'file-input', 'not audio, chosen to load'),
            ('bank.sbf', None, 'not a bank file, opened into the scratch bank'),
        ]
        for name, input_id, what in cases:
            with self.subTest(what):
                junk = os.path.join(self.root, name)
                with open(junk, 'w') as f:
                    f.write('this is not what it says\n' * 20)
                before = (self.rows('synth'), self.rows('scratch'))
                if input_id:
                    self.js('document.getElementById("load-program").value = 1;')
                    self.driver.find_element('id', input_id).send_keys(junk)
                    self.answer('replace')
                else:
                    self.driver.find_element('css selector', '#bank-scratch .bank-actions input[type=file]').send_keys(junk)
                    self.confirm()
                message = wait_for('the failure notice', lambda: self.notice(), 30)
                self.assertIn(name, message)
                self.assertNotIn('panel-uploads', message)  # the page's name for it, not where it is kept
                self.driver.find_element('id', 'notice-close').click()
                self.assertEqual((self.rows('synth'), self.rows('scratch')), before)
        self.assertEqual(self.panel.request('/api/status')[0], 200)
        self.assertEqual(self.panel.uploads(), [])

    def test_07b_uploads_count_as_they_arrive_and_go_when_cut(self):
        p = self.panel
        big = 64 * 1024 * 1024 + 1

        def raw(chunked, total, send, close_early=False):
            """An upload of `total` bytes, of which `send` are sent; the status, or None
            when the panel closed the connection first."""
            conn = http.client.HTTPConnection('127.0.0.1', p.port, timeout=60)
            conn.putrequest('POST', '/api/upload?name=raw.wav')
            conn.putheader('X-Sorcom-Token', p.token)
            conn.putheader('Origin', p.base)
            conn.putheader('Content-Type', 'application/octet-stream')
            if chunked:
                conn.putheader('Transfer-Encoding', 'chunked')
            else:
                conn.putheader('Content-Length', str(total))
            conn.endheaders()
            block = b'\0' * (1 << 20)
            sent = 0
            try:
                while sent < send:
                    n = min(len(block), send - sent)
                    conn.send((b'%x\r\n' % n + block[:n] + b'\r\n') if chunked else block[:n])
                    sent += n
                if close_early:
                    conn.sock.shutdown(socket.SHUT_RDWR)
                    conn.close()
                    return None
                if chunked:
                    conn.send(b'0\r\n\r\n')
                res = conn.getresponse()
                body = json.loads(res.read() or b'{}')
                return res.status, body
            except (ConnectionError, BrokenPipeError, socket.timeout):
                return None
            finally:
                conn.close()

        cases = [
            ('announced over the cap', dict(chunked=False, total=big, send=0), 413),
            ('chunked over the cap', dict(chunked=True, total=big, send=big), 413),
            ('chunked under the cap', dict(chunked=True, total=300000, send=300000), 200),
            ('cut in the middle', dict(chunked=False, total=5 << 20, send=2 << 20, close_early=True), None),
        ]
        for what, kwargs, status in cases:
            with self.subTest(what):
                kept = p.uploads()
                got = raw(**kwargs)
                if status is None:
                    self.assertIsNone(got)
                    # However slow the machine, a body that stops comes to an end by its
                    # pause limit (15 s): the upload goes then at the latest.
                    wait_for('the cut upload to go', lambda: p.uploads() == kept, 40)
                else:
                    self.assertIsNotNone(got, 'the panel cut the connection without an answer')
                    self.assertEqual(got[0], status, got)
                if status == 200:
                    self.assertEqual(got[1]['bytes'], 300000)
                    self.assertEqual(len(p.uploads()), len(kept) + 1)
                else:
                    self.assertEqual(p.uploads(), kept)
                self.assertEqual(p.request('/api/status')[0], 200)

    def test_08_requests_without_token_foreign_host_or_origin_or_bad_values_are_refused(self):
        p = self.panel
        own = f'127.0.0.1:{p.port}'
        volume = json.dumps({'level': 11}).encode()
        cases = [
            ('no token', dict(path='/api/state', token=False), 403),
            ('the token as a cookie is nothing', dict(path='/api/state', token=False, headers={'Cookie': f'sorcom_panel={p.token}'}), 403),
            ('the token in the query is nothing', dict(path=f'/api/state?token={p.token}', token=False), 403),
            ('a wrong token', dict(path='/api/state', token='0' * 32), 403),
            ('foreign Host (DNS rebinding)', dict(path='/api/state', host=f'evil.example:{p.port}'), 403),
            ('loopback Host on another port', dict(path='/api/state', host='127.0.0.1:1'), 403),
            ('POST from a foreign Origin', dict(path='/api/volume', method='POST', origin='http://evil.example', body=volume), 403),
            ('POST without an Origin', dict(path='/api/volume', method='POST', body=volume), 403),
            ('POST without the token', dict(path='/api/volume', method='POST', origin=f'http://{own}', token=False, body=volume), 403),
            ('a file of the page for another site', dict(path='/app.js', token=False, origin='http://evil.example'), 403),
            ('the page itself, without a token', dict(path='/', token=False), 200),
            ('the page\'s call', dict(path='/api/state'), 200),
        ]
        for name, kwargs, status in cases:
            with self.subTest(name):
                self.assertEqual(p.request(**kwargs)[0], status)
        self.assertNotEqual(p.other('volume')['volume'], 11)
        values = [
            ({'level': 18446744073709551615}, 'level: outside 0-127'),
            ({'level': 128}, 'level: outside 0-127'),
            ({'level': '90'}, 'level: a whole number 0-127 is needed'),
            ({'level': 2.5}, 'level: a whole number 0-127 is needed'),
            ({'level': 1, 'synth': 7}, 'synth: outside 0-3'),
        ]
        for body, message in values:
            with self.subTest(json.dumps(body)):
                status, answer = p.post('volume', body)
                self.assertEqual((status, answer['error']), (400, message))
        status, answer = p.post('tuning', {'cents': -18446744073709551615})
        self.assertEqual(status, 400)
        self.assertEqual(p.other('tuning', '-c', '1')[0]['cents'], 0)
        self.assertEqual(p.post('delete', {'kind': 'programs', 'bank': 'synth', 'numbers': 'all'})[0], 400)

    def test_08b_halt_while_the_panel_runs_nothing_leaves_other_programs_alone(self):
        # A halt reaches the whole library: while the panel runs nothing of its own (it
        # only waits for another program's operation), the page's halt must not stop that
        # operation (a paced whole-bank read of about half a minute). Pacing is part of a
        # service's identity, so the other program and this panel share a paced service of
        # their own; the other program starts first, so the panel's first look at the
        # synth bank waits for it.
        paced_root = tempfile.mkdtemp(prefix='panel-paced-', dir=OUT)
        self.addCleanup(shutil.rmtree, paced_root, True)
        env = service_env(paced_root)
        env['SORCOM_PACE'] = '1'
        other = subprocess.Popen([TOOL, '--pace', 'bank', 'refresh'], env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        try:
            time.sleep(1)
            paced = Panel(paced_root, env, name='paced')
            self.addCleanup(paced.stop)
            time.sleep(1)
            self.assertIsNone(other.poll(), 'the bank read ended before the halt')
            status, _ = paced.post('halt', {})
            self.assertEqual(status, 200)
            time.sleep(3)
            if other.poll() is not None:
                self.fail(f'the halt stopped the other program: {other.stderr.read()}')
        finally:
            other.send_signal(signal.SIGINT)  # its own Ctrl-C ends it
            other.wait(30)

    def test_08c_the_token_reaches_no_other_server_on_loopback(self):
        HeaderLog.seen = []
        server = http.server.ThreadingHTTPServer(('127.0.0.1', 0), HeaderLog)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        try:
            # The page has made calls; the browser is led to another loopback port.
            self.assertEqual(self.js('return document.cookie'), '')
            self.in_new_tab(f'http://127.0.0.1:{server.server_address[1]}/elsewhere')
            wait_for('the other server\'s page', lambda: HeaderLog.seen)
            for headers in HeaderLog.seen:
                self.assertNotIn(self.panel.token, json.dumps(headers))
                self.assertNotIn('Cookie', headers)
        finally:
            self.back_to_main()
            server.shutdown()
            server.server_close()
        # No answer of the panel ever sets a cookie.
        for path, method, body in (('/', 'GET', None), ('/app.js', 'GET', None), ('/api/state', 'GET', None),
                                   ('/api/volume', 'POST', json.dumps({'level': 90}).encode())):
            status, _, headers = self.panel.request(path, method=method, origin=self.panel.base if body else None, body=body)
            self.assertEqual(status, 200, path)
            self.assertNotIn('Set-Cookie', headers, path)

    def test_08d_two_panels_in_one_browser_and_a_second_one_on_a_served_port(self):
        second = Panel(self.root, self.env, name='second')
        self.others.append(second)
        try:
            self.in_new_tab(second.url)
            wait_for('the second panel\'s page', lambda: len(self.rows('synth')) > 0)
            for handle, level in ((self.driver.current_window_handle, 55), (self.main, 66)):
                self.driver.switch_to.window(handle)
                self.set_slider('volume', level)
                wait_for(f'volume {level} from this page', lambda: self.panel.other('volume')['volume'] == level, 15)
                self.assertEqual(self.notice(), '')
        finally:
            self.back_to_main()
            second.stop()
        # A second panel on the port the first serves is refused, and the first goes on.
        r = subprocess.run([TOOL, 'panel', '--no-open', '--port', str(self.panel.port)], env=self.env,
                           capture_output=True, text=True, timeout=60)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn(f'cannot serve on 127.0.0.1:{self.panel.port}', r.stderr)
        self.assertIn('is another panel or program serving that port?', r.stderr)
        self.assertEqual([self.panel.request('/api/status')[0] for _ in range(40)], [200] * 40)

    def test_08e_the_browser_is_opened_through_a_private_file_and_the_opener_is_reaped(self):
        runtime = tempfile.mkdtemp(prefix='runtime-', dir=self.root)
        os.chmod(runtime, 0o700)
        bin_dir = os.path.join(self.root, 'fake-bin')
        os.makedirs(bin_dir, exist_ok=True)
        log = os.path.join(self.root, 'opener.json')
        fake = os.path.join(bin_dir, 'xdg-open')
        with open(fake, 'w') as f:
            f.write('#!/usr/bin/python3\nimport json, os, sys\n'
                    'p = sys.argv[1]; st = os.stat(p)\n'
                    f'json.dump({{"argv": sys.argv, "pid": os.getpid(), "mode": st.st_mode & 0o777, '
                    f'"cmdline": open("/proc/self/cmdline").read(), "page": open(p).read()}}, open({log!r}, "w"))\n')
        os.chmod(fake, 0o755)
        opened = Panel(self.root, self.env, name='opened', open_browser=True,
                       extra_env={'DISPLAY': ':99', 'XDG_RUNTIME_DIR': runtime, 'PATH': bin_dir + ':' + os.environ['PATH']})
        self.others.append(opened)
        try:
            def opener_log():
                if not os.path.exists(log):
                    return None
                with open(log) as f:
                    return f.read()
            seen = json.loads(wait_for('the opener to run', opener_log))
            self.assertNotIn(opened.token, ' '.join(seen['argv']))
            self.assertNotIn(opened.token, seen['cmdline'])
            path = seen['argv'][1]
            self.assertTrue(path.startswith(runtime + '/'), path)
            self.assertEqual(seen['mode'], 0o600)
            self.assertIn(opened.url, seen['page'])
            # The opener was waited for: no zombie under the panel.
            wait_for('the opener to be reaped', lambda: not os.path.exists(f'/proc/{seen["pid"]}'), 10)
        finally:
            opened.stop()
        self.assertEqual(opened.proc.returncode, 0)
        self.assertFalse(os.path.exists(path), 'the redirect file stayed')

    def test_08f_half_open_connections_and_fifty_pages_do_not_jam_the_panel(self):
        p = self.panel
        jams = []
        for _ in range(200):
            s = socket.create_connection(('127.0.0.1', p.port))
            s.sendall(f'GET / HTTP/1.1\r\nHost: 127.0.0.1:{p.port}\r\n'.encode())  # and never more
            jams.append(s)
        try:
            for _ in range(50):
                self.in_new_tab(p.url)
            wait_for('the fiftieth page', lambda: len(self.rows('synth')) > 0, 60)
            # The 51st page lists the bank and sets the volume: a jammed panel would answer
            # neither (how long each takes is measured in bench/panel_bench.py).
            self.driver.switch_to.new_window('tab')
            self.driver.get(p.url)
            wait_for('the bank list', lambda: self.js(
                "const m = performance.getEntriesByName('first-bank-list'); return m.length ? m[0].startTime : null;"), 10)
            wait_for('the page to be live', lambda: self.js('return document.getElementById("link").textContent') == 'live')
            self.set_slider('volume', 99)
            wait_for('the volume set', lambda: self.js(
                "const e = performance.getEntriesByType('resource').filter(r => r.name.endsWith('/api/volume'));"
                "return e.length && e[0].responseEnd > 0 ? e[0].responseEnd - e[0].startTime : null;"), 10)
            self.assertEqual(self.panel.other('volume')['volume'], 99)
            wait_for('the page to show it', lambda: self.js('return document.getElementById("emulated-volume").textContent') == '99', 30)
        finally:
            for s in jams:
                s.close()
            self.back_to_main()

    def test_08g_pictures_of_the_keyboard_and_the_waveform_and_the_file_to_listen_to(self):
        self.tab('synth', 'programs')
        self.js('document.querySelector("#bank-synth tbody tr[data-number=\'77\']").click()')
        wait_for('the keyboard', lambda: self.js('return document.querySelectorAll("#keyboard-picture svg rect[fill-opacity]").length') == 1)
        title = self.js('return document.querySelector("#keyboard-picture svg rect[fill-opacity] title").textContent')
        self.assertIn('C-1-G9 plays sample header', title)
        self.js('document.getElementById("details").scrollIntoView()')
        self.driver.find_element('id', 'details').screenshot(os.path.join(OUT, 'panel-keyboard.png'))
        header = self.panel.other('keymaps', 'show', str(self.panel.other('programs', 'show', '77')['keymaps'][0]))['sample_headers'][0]
        self.tab('synth', 'headers')
        self.js(f'document.querySelector("#bank-synth tbody tr[data-number=\'{header}\']").click()')
        label = wait_for('the waveform', lambda: self.js('const c = document.querySelector("canvas.waveform"); return c && c.getAttribute("aria-label")'))
        self.assertIn('Waveform of 8820 frames', label)
        self.js('document.getElementById("details").scrollIntoView()')
        self.driver.find_element('id', 'details').screenshot(os.path.join(OUT, 'panel-waveform.png'))
        wait_for('the button to play the file', lambda: self.js('const b = document.querySelector(".wave-actions button"); if (b) b.click(); return !!b'))
        src = wait_for('the file to listen to', lambda: self.js('const a = document.querySelector(".wave audio"); return a && a.src'))
        self.assertTrue(src.startswith('blob:'), src)
        # The memory bars are shares of the synth's total, not of what a page saw.
        mem = self.state()['synths'][0]['memory']
        self.assertGreater(mem['total_sample'], mem['free_sample'])
        share = round(100 * mem['free_sample'] / mem['total_sample'])
        self.assertIn(f'({share}%)', self.js('return document.getElementById("sample-text").textContent'))

    def test_08h_after_ctrl_c_the_page_says_the_panel_ended_stops_asking_and_a_later_tab_says_so(self):
        ending = Panel(self.root, self.env, name='ending')
        self.others.append(ending)
        try:
            self.in_new_tab(ending.url)
            wait_for('the page to be live', lambda: self.js('return document.getElementById("link").textContent') == 'live')
            wait_for('the copy of the page for later', lambda: self.js('return !!navigator.serviceWorker.controller'), 15)
            self.js('window.__sockets = 0; const W = window.WebSocket;'
                    'window.WebSocket = function (...a) { window.__sockets++; return new W(...a); };'
                    'window.__calls = 0; const f = window.fetch; window.fetch = (...a) => { window.__calls++; return f(...a); };')
            ending.proc.send_signal(signal.SIGINT)
            wait_for('the ended notice', lambda: not self.js('return document.getElementById("ended").hidden'), 10)
            self.assertEqual(self.js('return document.getElementById("ended-title").textContent'), 'The panel has ended')
            self.assertEqual(ending.proc.wait(10), 0)
            time.sleep(3)
            self.assertEqual(self.js('return [window.__sockets, window.__calls]'), [0, 0])
            # A tab opened after the end says that the panel is not running.
            self.in_new_tab(ending.url)
            wait_for('the not-running notice', lambda: not self.js('return document.getElementById("ended").hidden'), 15)
            self.assertEqual(self.js('return document.getElementById("ended-title").textContent'), 'The panel is not running')
        finally:
            self.back_to_main()
            ending.stop()
        self.assertIn('sorcom panel: ended', ending.output())

    def test_08i_a_page_with_a_wrong_or_no_token_says_so_and_asks_nothing(self):
        self.console()
        cases = [
            ('a wrong token', self.panel.base + '/#token=' + '0' * 32, 'the panel\'s token is missing or wrong'),
            ('no token', self.panel.base + '/', 'It has no token'),
        ]
        try:
            for what, url, text in cases:
                with self.subTest(what):
                    self.in_new_tab(url)
                    wait_for('the notice', lambda: not self.js('return document.getElementById("ended").hidden'), 10)
                    self.assertEqual(self.js('return document.getElementById("ended-title").textContent'), 'This page cannot use the panel')
                    self.assertIn(text, self.js('return document.getElementById("ended-text").textContent'))
                    self.assertEqual(self.rows('synth'), [])
        finally:
            self.back_to_main()
        # Such a page made no call the panel refused: nothing in the console.
        self.assertEqual(self.severe(self.console()), [])
        self.assertEqual(self.panel.request('/api/status')[0], 200)

    def test_09_quit_ends_the_panel(self):
        # What every case before left in the console of the panel's page: nothing went wrong.
        self.assertEqual(self.severe(self.console()), [])
        self.driver.save_screenshot(os.path.join(OUT, 'panel.png'))
        self.js('document.getElementById("quit").click()')
        self.confirm()
        start = time.time()
        wait_for('the ended notice', lambda: not self.js('return document.getElementById("ended").hidden'), 10)
        self.assertEqual(self.panel.proc.wait(15), 0)
        # A functional bound; the time Quit takes is measured in bench/panel_bench.py.
        self.assertLess(time.time() - start, 5.0)
        time.sleep(1.5)
        # The page asks nothing after the end, so nothing after Quit is in the console.
        self.assertEqual(self.severe(self.console()), [])
        self.assertEqual(self.panel.uploads(), [])


if __name__ == '__main__':
    if None in (TOOL, WAV, OUT):
        print(__doc__)
        sys.exit(2)
    why = missing_browser()
    if why:
        if os.environ.get('CI') == 'true':
            print(f'FAIL: {why}; CI must run the browser tests')
            sys.exit(1)
        print(f'SKIP: {why}')
        sys.exit(SKIP)
    os.makedirs(OUT, exist_ok=True)
    result = unittest.main(argv=[sys.argv[0], '-v'] + os.environ.get('PANEL_TESTS', '').split(), exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
