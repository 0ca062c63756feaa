// Parses every case of a URL corpus with Node's WHATWG URL class and prints the results as
// one JSON array, for the C++ test to compare against.
//
// Corpus format, one case per line:
//   "-- text"          a comment; blank lines are skipped too
//   "@base URL"        the base for the following lines ("@base none" for none)
//   anything else      an input, taken as it stands; "<U+XXXX>" writes a code point
//                      (for controls, spaces at either end and the like)
'use strict';
const fs = require('fs');

const decode = (text) => text.replace(/<U\+([0-9A-Fa-f]{4,6})>/g, (_, hex) => String.fromCodePoint(parseInt(hex, 16)));
const fields = ['href', 'protocol', 'username', 'password', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'];

const results = [];
let base = null;
for (const line of fs.readFileSync(process.argv[2], 'utf8').split('\n')) {
  if (line === '' || line.startsWith('--')) continue;
  if (line.startsWith('@base ')) {
    const value = line.slice(6);
    base = value === 'none' ? null : decode(value);
    continue;
  }
  const input = decode(line);
  const entry = { input, base };
  try {
    const url = base === null ? new URL(input) : new URL(input, base);
    for (const field of fields) entry[field] = url[field];
  } catch (e) {
    entry.failure = true;
  }
  results.push(entry);
}
process.stdout.write(JSON.stringify(results));
