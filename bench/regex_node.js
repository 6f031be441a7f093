// Node's RegExp doing the catalogue parse on a GBK answer file: a new expression object per run
// (ignore case, multi-line, global, as the client runs it), every match, all three groups read.
// Prints the mean wall time and the mean CPU time of one run, after a warm-up.
//
//   node bench/regex_node.js ANSWER_FILE [RUNS]

'use strict';
const fs = require('fs');

const file = process.argv[2];
const runs = Number(process.argv[3] || 200);
if (!file) {
    console.error('usage: node regex_node.js ANSWER_FILE [RUNS]');
    process.exit(2);
}
const bytes = fs.readFileSync(file);
const pattern = '"project": "(.*?)", "pid":"(.*?)", "jine": "(.*?)"';

function parse(text) {
    const re = new RegExp(pattern, 'gim');
    let matches = 0;
    let length = 0;
    let m;
    while ((m = re.exec(text)) !== null) {
        ++matches;
        length += m[1].length + m[2].length + m[3].length;
    }
    return { matches, length };
}

function time(label, work, count) {
    for (let i = 0; i < 10; ++i) work();  // warm-up: let the engine compile the expression
    let result;
    const cpu = process.cpuUsage();
    const start = process.hrtime.bigint();
    for (let i = 0; i < count; ++i) result = work();
    const wall = Number(process.hrtime.bigint() - start) / 1e6 / count;
    const used = process.cpuUsage(cpu);
    const cpuMs = (used.user + used.system) / 1e3 / count;
    console.log(`node ${label}: ${wall.toFixed(2)} ms wall, ${cpuMs.toFixed(2)} ms CPU per run ` +
                `(${count} runs, ${result.matches} matches)`);
}

const decoder = new TextDecoder('gbk');
const text = decoder.decode(bytes);
time('RegExp + groups, text already decoded', () => parse(text), runs);
time('GBK decode + RegExp + groups', () => parse(decoder.decode(bytes)), Math.max(1, runs >> 3));
