// Times JavaScript's JSON.parse + JSON.stringify on the song document that
// velk_model_bench saves (run the bench first), for comparison with
// BM_ParseWrite. Usage: node js_parse_write.js [FILE] [RUNS]
'use strict';
const fs = require('fs');

const file = process.argv[2] || process.env.VELK_BENCH_SONG || '/tmp/velk-bench-song.json';
const runs = Number(process.argv[3] || 30);
const text = fs.readFileSync(file, 'utf8');

function once() {
  const start = process.hrtime.bigint();
  const out = JSON.stringify(JSON.parse(text));
  const ms = Number(process.hrtime.bigint() - start) / 1e6;
  if (out.length === 0) throw new Error('empty output');
  return ms;
}

for (let i = 0; i < 5; i++) once();  // warm up the JIT
const times = [];
for (let i = 0; i < runs; i++) times.push(once());
times.sort((a, b) => a - b);
const median = times[Math.floor(times.length / 2)];
const mb = Buffer.byteLength(text) / 1e6;
console.log(`JSON.parse + JSON.stringify of ${mb.toFixed(1)} MB: median ${median.toFixed(1)} ms ` +
            `(best ${times[0].toFixed(1)} ms) over ${runs} runs, ${(mb / median * 1000).toFixed(0)} MB/s`);
