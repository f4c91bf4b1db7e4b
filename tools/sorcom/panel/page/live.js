// The page's one live connection: a WebSocket to /api/live whose first message is the
// token (and the last event the page saw, so a page that reconnects after a short break
// misses nothing the panel still keeps); then every event of the panel as one JSON
// message {id, type, data}. When the panel ends it says so ("ended") and closes: the page
// shows that it has ended and asks nothing more. A connection lost without that is tried
// again a few times, more slowly each time; when the panel does not come back, the page
// says it has ended and stops trying.
const TRIES = [500, 1000, 2000, 4000, 8000];

export class Live {
  constructor(token, handlers) {
    this.token = token;
    this.h = handlers;
    this.last = 0;
    this.tries = 0;
    this.ended = false;
    this.connected = false;
    this.ever = false; // connected at least once
  }

  start() {
    if (this.ended) return;
    const ws = new WebSocket(`ws://${window.location.host}/api/live`);
    this.ws = ws;
    ws.addEventListener('open', () => {
      ws.send(JSON.stringify({ token: this.token, after: this.last }));
    });
    ws.addEventListener('message', (m) => {
      let e;
      try {
        e = JSON.parse(m.data);
      } catch {
        return;
      }
      if (!this.connected) {
        this.connected = true;
        this.ever = true;
        this.tries = 0;
        this.h.onOpen();
      }
      if (typeof e.id === 'number') this.last = Math.max(this.last, e.id);
      if (e.type === 'ended') {
        this.end();
        return;
      }
      this.h.onEvent(e.type, e.data || {}, e.id);
    });
    ws.addEventListener('close', (c) => {
      if (this.ws !== ws || this.ended) return;
      this.connected = false;
      if (c.code === 1008) {
        // The panel refused the token: another run's page, or no token at all.
        this.ended = true;
        this.h.onRefused(c.reason || 'the panel refused this page');
        return;
      }
      if (c.code === 1001 && c.reason === 'the panel has ended') {
        this.end();
        return;
      }
      // A page that never reached the panel (opened after it ended) says so soon.
      if (this.tries >= (this.ever ? TRIES.length : 2)) {
        this.end(this.ever ? 'lost' : 'unreachable');
        return;
      }
      this.h.onLost();
      setTimeout(() => this.start(), TRIES[this.tries++]);
    });
  }

  end(why = 'ended') {
    if (this.ended) return;
    this.ended = true;
    if (this.ws && this.ws.readyState <= 1) this.ws.close();
    this.h.onEnded(why);
  }
}
