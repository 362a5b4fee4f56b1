// Splits raw server-sent-event text into its messages, as EventSource does: "event:" and "data:"
// fields, a blank line ends a message, lines starting with ":" are comments.
export function parseSSE(text) {
  const out = [];
  let event = 'message';
  let data = [];
  for (const raw of text.split(/\r\n|\r|\n/)) {
    if (raw === '') {
      if (data.length > 0) out.push({ event, data: data.join('\n') });
      event = 'message';
      data = [];
      continue;
    }
    if (raw.startsWith(':')) continue;
    const colon = raw.indexOf(':');
    const field = colon < 0 ? raw : raw.slice(0, colon);
    let value = colon < 0 ? '' : raw.slice(colon + 1);
    if (value.startsWith(' ')) value = value.slice(1);
    if (field === 'event') event = value;
    else if (field === 'data') data.push(value);
  }
  return out;
}
