// A minimal event-stream server to measure the core's streams against: no dependencies, one
// write per client per pass. Every `period` ms it sends every open client one `data` message per
// machine, each of `size` bytes of JSON, coalesced into one write.
//   node bench/sse_peer.mjs <port> <size> [machines=4] [period=80]
// Prints "ready" once it listens; ends on SIGTERM.
import http from 'node:http';

const [port, size, machines = 4, period = 80] = process.argv.slice(2).map(Number);
const clients = new Set();

// The same framing as the core: "event: data\ndata: <json>\n\n", the JSON padded to size bytes.
function frame(m, n) {
  const head = `{"m":${m},"n":${n},"pad":"`;
  const pad = 'x'.repeat(Math.max(0, size - head.length - 2));
  return `event: data\ndata: ${head}${pad}"}\n\n`;
}

let n = 0;
setInterval(() => {
  if (clients.size === 0) return;
  n++;
  let text = '';
  for (let m = 1; m <= machines; m++) text += frame(m, n);
  const buf = Buffer.from(text);
  for (const res of clients) res.write(buf);
}, period);

const server = http.createServer((req, res) => {
  if (req.url !== '/api/events') {
    res.writeHead(404).end();
    return;
  }
  res.writeHead(200, {
    'Content-Type': 'text/event-stream',
    'Cache-Control': 'no-store',
    Connection: 'keep-alive',
  });
  res.write(': hello\n\n');
  clients.add(res);
  req.on('close', () => clients.delete(res));
});
server.listen(port, '127.0.0.1', () => console.log('ready'));
process.on('SIGTERM', () => process.exit(0));
