#!/usr/bin/python3
"""The control panel in a real browser: `sorcom panel` on the embedded emulated synth,
driven through headless Chromium with Selenium, next to other sorcom processes that share
the same service.

Usage: panel_browser_test.py SORCOM_TOOL EXAMPLE_WAV OUTPUT_DIR
The screenshot of the page, the browser's console and the panel's own output are kept in
OUTPUT_DIR. Without Chromium, chromedriver or
Selenium the test is skipped (exit 77), except under CI (CI=true), where it fails.
"""
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

SKIP = 77
TOOL, WAV, OUT = (sys.argv[1:4] + [None, None, None])[:3]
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


class Panel:
    """A `sorcom panel` process with a private service, state and settings."""

    def __init__(self, root, extra_env=None):
        self.root = root
        self.env = dict(os.environ)
        for var in ('SORCOM_SERVICE', 'DISPLAY', 'WAYLAND_DISPLAY'):
            self.env.pop(var, None)
        self.env.update({
            'SORCOM_SERVICE': os.path.join(root, 'service', 'sorcomd.socket'),
            'SORCOM_WINDIR': os.path.join(root, 'win'),
            'XDG_STATE_HOME': os.path.join(root, 'state'),
            'XDG_CONFIG_HOME': os.path.join(root, 'config'),
            'SORCOMD_LINGER_MS': '300',
        })
        self.env.update(extra_env or {})
        os.makedirs(self.env['SORCOM_WINDIR'])
        self.log = open(os.path.join(root, 'panel.log'), 'w')
        self.proc = subprocess.Popen([TOOL, 'panel', '--no-open'], env=self.env, stdout=subprocess.PIPE,
                                     stderr=self.log, text=True)
        line = self.proc.stdout.readline()
        if 'http://' not in line:
            raise RuntimeError(f'the panel printed no address: {line!r}')
        self.url = line[line.index('http://'):].strip()
        self.base = self.url.split('/?')[0]
        self.port = int(self.base.rsplit(':', 1)[1])
        self.token = self.url.split('token=')[1]

    def other(self, *words):
        """Another sorcom process on the same service and the same state file, as a
        user would run one beside the open panel."""
        cmd = [TOOL, '--json', *words]
        r = subprocess.run(cmd, env=self.env, capture_output=True, text=True, timeout=120)
        if r.returncode != 0:
            raise AssertionError(f'{" ".join(words)} failed: {r.stderr}')
        return json.loads(r.stdout) if r.stdout.strip() else None

    def request(self, path, method='GET', host=None, origin=None, cookie=True, body=None):
        req = urllib.request.Request(self.base + path, method=method, data=body)
        if host is not None:
            req.add_header('Host', host)
        if origin is not None:
            req.add_header('Origin', origin)
        if cookie:
            req.add_header('Cookie', f'sorcom_panel={self.token}')
        if body is not None:
            req.add_header('Content-Type', 'application/json')
        try:
            with urllib.request.urlopen(req, timeout=30) as res:
                return res.status, res.read()
        except urllib.error.HTTPError as e:
            return e.code, e.read()

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
        self.log.close()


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
        time.sleep(0.1)
    raise AssertionError(f'timed out waiting for {what} (last: {last!r})')


class PanelInBrowser(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
        cls.root = tempfile.mkdtemp(prefix='panel-', dir=OUT)
        cls.panel = Panel(cls.root)
        cls.downloads = os.path.join(cls.root, 'downloads')
        os.makedirs(cls.downloads)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for a in ('--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
                  '--disable-background-networking', '--disable-component-update', '--disable-sync',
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
    def tearDownClass(cls):
        try:
            cls.console()
        finally:
            cls.driver.quit()
            cls.panel.stop()
            # The panel's own output is kept beside the screenshot; the rest goes.
            shutil.copy(os.path.join(cls.root, 'panel.log'), os.path.join(OUT, 'panel-server.log'))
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

    def confirm(self):
        wait_for('the confirmation dialog', lambda: self.js('return document.getElementById("confirm").open'))
        self.driver.find_element('css selector', '#confirm button[value=ok]').click()

    def notice(self):
        return self.js('const n = document.getElementById("notice"); return n.hidden ? "" : n.textContent;')

    # ---- the cases ----

    def test_01_lists_the_default_bank(self):
        self.tab('synth', 'programs')
        listed = self.panel.other('programs', 'list')
        self.assertGreater(len(listed), 0)
        self.assertEqual(self.rows('synth'), [[p['number'], p['name']] for p in listed])

    def test_02_chosen_wav_loads_with_progress_to_100(self):
        self.tab('synth', 'programs')
        self.js('const bar = document.getElementById("progress-bar"); window.__progress = [];'
                'new MutationObserver(() => window.__progress.push(Number(bar.getAttribute("aria-valuenow"))))'
                '.observe(bar, {attributes: true, attributeFilter: ["aria-valuenow"]});')
        self.js('document.getElementById("load-program").value = 77;')
        self.driver.find_element('id', 'file-input').send_keys(os.path.abspath(WAV))
        wait_for('the load to end', lambda: 'Loaded' in self.js('return document.getElementById("progress-status").textContent'), 60)
        self.assertEqual(self.notice(), '')
        self.assertEqual(max(self.js('return window.__progress')), 100)
        name = os.path.basename(WAV)[:16]
        wait_for('the new program in the list', lambda: [77, name] in self.rows('synth'))
        self.assertIn({'number': 77, 'name': name}, [{'number': p['number'], 'name': p['name']} for p in self.panel.other('programs', 'list')])

    def test_03_volume_slider_sets_the_master_volume(self):
        for level in (37, 90):
            self.js('const v = document.getElementById("volume"); v.value = arguments[0];'
                    'v.dispatchEvent(new Event("input")); v.dispatchEvent(new Event("change"));', level)
            state = wait_for(f'volume {level}', lambda: (lambda s: s if s['synths'][0]['emulated_master_volume'] == level else None)(
                json.loads(self.panel.request('/api/state')[1])))
            self.assertEqual(state['synths'][0]['volume'], level)
            self.assertEqual(self.panel.other('volume')['volume'], level)

    def test_03b_refreshes_asked_for_during_a_slow_one_make_one_more_not_a_pile(self):
        # Each read of the state waits behind a running command; reads piling up would use
        # up the browser's connections. Slow reads here stand in for that wait.
        self.js('window.__plainFetch = window.fetch; window.__reads = {now: 0, most: 0, all: 0};'
                'window.fetch = async (url, init) => {'
                '  if (!String(url).endsWith("/api/state")) return window.__plainFetch(url, init);'
                '  const r = window.__reads; r.now++; r.all++; r.most = Math.max(r.most, r.now);'
                '  try { const res = await window.__plainFetch(url, init);'
                '        await new Promise((ok) => setTimeout(ok, 800)); return res; } finally { r.now--; } };')
        try:
            levels = (41, 42, 43, 44, 45)
            for level in levels:
                self.js('const v = document.getElementById("volume"); v.value = arguments[0];'
                        'v.dispatchEvent(new Event("input")); v.dispatchEvent(new Event("change"));', level)
                time.sleep(0.4)
            wait_for('the reads to settle', lambda: self.js('return window.__reads.now === 0 && '
                                                            '!document.body.classList.contains("refreshing")'), 20)
            reads = self.js('return window.__reads')
            self.assertEqual(reads['most'], 1, reads)
            # The read asked for last still ran: the page shows the last level.
            self.assertEqual(self.js('return document.getElementById("emulated-volume").textContent'), str(levels[-1]))
        finally:
            self.js('window.fetch = window.__plainFetch;')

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
        # The bank saved above plays the WAV loaded through the page; with that file gone,
        # opening the bank asks for a substitute, through the page's dialogs.
        saved = os.path.join(self.downloads, 'synth0.sbf')
        self.assertTrue(os.path.exists(saved))
        uploads = os.path.join(self.panel.env['XDG_STATE_HOME'], 'sorcom', 'panel-uploads')
        gone = [os.path.join(d, f) for d, _, files in os.walk(uploads) for f in files if f == os.path.basename(WAV)]
        self.assertTrue(gone)
        for f in gone:
            os.remove(f)
        self.driver.find_element('css selector', '#bank-synth .bank-actions input[type=file]').send_keys(saved)
        wait_for('the missing-file message', lambda: self.js('return document.getElementById("prompt").open')
                 and 'cannot be found' in self.js('return document.getElementById("prompt-text").textContent'), 60)
        self.driver.find_element('css selector', '#prompt-buttons button.primary').click()
        wait_for('the file choice', lambda: self.js('return document.getElementById("prompt").open'
                                                    ' && !document.getElementById("prompt-file").hidden'), 30)
        self.driver.find_element('id', 'prompt-file-input').send_keys(os.path.abspath(WAV))
        self.driver.find_element('css selector', '#prompt-buttons button.primary').click()
        wait_for('the bank to be opened', lambda: any('Opened synth0.sbf' in t for t in self.js(
            'return [...document.querySelectorAll("#status-log li")].map(li => li.textContent)')), 120)
        self.assertEqual(self.notice(), '')
        self.assertFalse(self.js('return document.getElementById("prompt").open'))
        program = self.panel.other('programs', 'show', '77')
        keymap = self.panel.other('keymaps', 'show', str(program['keymaps'][0]))
        info = self.panel.other('sample', 'info', str(keymap['sample_headers'][0]))
        self.assertTrue(info['file'].startswith(uploads), info['file'])
        self.assertNotIn(info['file'], gone)
        self.assertTrue(os.path.exists(info['file']))

    def test_06_change_by_another_program_appears_live_in_every_page(self):
        self.tab('synth', 'programs')
        number = 9
        self.assertIn(number, [r[0] for r in self.rows('synth')])
        first = self.driver.current_window_handle
        self.driver.switch_to.new_window('tab')
        second = self.driver.current_window_handle
        try:
            self.driver.get(self.panel.base + '/')
            wait_for('the second page', lambda: number in [r[0] for r in self.rows('synth')])
            self.panel.other('programs', 'delete', str(number))
            for handle in (second, first):
                self.driver.switch_to.window(handle)
                wait_for('program 9 to go from the open page', lambda: number not in [r[0] for r in self.rows('synth')], 15)
        finally:
            self.driver.switch_to.window(second)
            self.driver.close()
            self.driver.switch_to.window(first)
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
                    self.driver.find_element('id', input_id).send_keys(junk)
                else:
                    self.driver.find_element('css selector', '#bank-scratch .bank-actions input[type=file]').send_keys(junk)
                message = wait_for('the failure notice', lambda: self.notice(), 30)
                self.assertIn(name, message)
                self.assertNotIn('panel-uploads', message)  # the page's name for it, not where it is kept
                self.driver.find_element('id', 'notice-close').click()
                self.assertEqual((self.rows('synth'), self.rows('scratch')), before)
        self.assertEqual(self.panel.request('/api/status')[0], 200)

    def test_07b_an_upload_over_the_cap_is_refused_and_not_kept(self):
        uploads = os.path.join(self.panel.env['XDG_STATE_HOME'], 'sorcom', 'panel-uploads')
        kept = sum(len(files) for _, _, files in os.walk(uploads))
        req = urllib.request.Request(self.panel.base + '/api/upload?name=huge.wav', method='POST',
                                     data=b'\0' * (64 * 1024 * 1024 + 1))
        req.add_header('Cookie', f'sorcom_panel={self.panel.token}')
        req.add_header('Origin', f'http://127.0.0.1:{self.panel.port}')
        req.add_header('Content-Type', 'application/octet-stream')
        try:
            with urllib.request.urlopen(req, timeout=60) as res:
                status = res.status
        except urllib.error.HTTPError as e:
            status = e.code
        except (ConnectionError, urllib.error.URLError):
            status = 413  # the server may close the connection before the body is sent
        self.assertEqual(status, 413)
        self.assertEqual(sum(len(files) for _, _, files in os.walk(uploads)), kept)
        self.assertEqual(self.panel.request('/api/status')[0], 200)

    def test_08_requests_without_token_foreign_host_or_origin_are_refused(self):
        p = self.panel
        own = f'127.0.0.1:{p.port}'
        volume = json.dumps({'op': 'volume', 'level': 11}).encode()
        cases = [
            ('no token', dict(path='/api/state', cookie=False), 403),
            ('wrong token in the query', dict(path='/?token=' + '0' * 32, cookie=False), 403),
            ('foreign Host (DNS rebinding)', dict(path='/api/state', host=f'evil.example:{p.port}'), 403),
            ('loopback Host on another port', dict(path='/api/state', host='127.0.0.1:1'), 403),
            ('POST from a foreign Origin', dict(path='/api/op', method='POST', origin='http://evil.example', body=volume), 403),
            ('POST without an Origin', dict(path='/api/op', method='POST', body=volume), 403),
            ('POST without the token', dict(path='/api/op', method='POST', origin=f'http://{own}', cookie=False, body=volume), 403),
            ('the page itself', dict(path='/api/state'), 200),
        ]
        for name, kwargs, status in cases:
            with self.subTest(name):
                self.assertEqual(p.request(**kwargs)[0], status)
        self.assertNotEqual(p.other('volume')['volume'], 11)

    def test_08b_halt_while_the_panel_runs_nothing_leaves_other_programs_alone(self):
        # A halt reaches the whole library: with no command of the panel's running, the
        # page's halt must not stop another program's long operation (a paced whole-bank
        # read of about half a minute). Pacing is part of a service's identity, so this
        # panel and the other program share a paced service of their own.
        paced = Panel(tempfile.mkdtemp(prefix='panel-paced-', dir=OUT), {'SORCOM_PACE': '1'})
        self.addCleanup(paced.stop)
        other = subprocess.Popen([TOOL, '--pace', 'bank', 'refresh'], env=paced.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        self.panel = paced
        try:
            time.sleep(2)
            self.assertIsNone(other.poll(), 'the bank read ended before the halt')
            status, _ = self.panel.request('/api/halt', method='POST', origin=self.panel.base, body=b'{}')
            self.assertEqual(status, 200)
            time.sleep(3)
            if other.poll() is not None:
                self.fail(f'the halt stopped the other program: {other.stderr.read()}')
        finally:
            other.send_signal(signal.SIGINT)  # its own Ctrl-C ends it
            other.wait(30)

    def test_09_quit_ends_the_panel(self):
        # What every case before left in the console: nothing went wrong in the page.
        self.assertEqual([e for e in self.console() if e['level'] == 'SEVERE'], [])
        self.driver.save_screenshot(os.path.join(OUT, 'panel.png'))
        self.js('document.getElementById("quit").click()')
        self.confirm()
        wait_for('the ended notice', lambda: not self.js('return document.getElementById("ended").hidden'), 10)
        self.assertEqual(self.panel.proc.wait(15), 0)
        time.sleep(0.3)
        self.assertEqual([e for e in self.console() if e['level'] == 'SEVERE'], [])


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
    result = unittest.main(argv=[sys.argv[0], '-v'], exit=False).result
    sys.exit(0 if result.wasSuccessful() else 1)
