// How both bridge pages time calls, so that their figures compare: round trips in batches (the engine rounds
// performance.now() to a millisecond, so each sample is a batch's time divided by its size), 8 MiB transfers
// in batches of three.
// A page opened with "?smoke" runs every case a few times only: it shows that the page still finishes and
// prints its figures, not what they are.
'use strict'
const SMOKE = new URLSearchParams(location.search).has('smoke')
const WARM_UP = SMOKE ? 2 : 50
const BATCHES = SMOKE ? 3 : 100
const BATCH = SMOKE ? 5 : 50
// An 8 MiB transfer takes tens of milliseconds: three per sample keep the rounding to about a percent at worst.
const TRANSFER_WARM_UP = SMOKE ? 1 : 2
const TRANSFER_BATCHES = SMOKE ? 2 : 9
const TRANSFER_BATCH = SMOKE ? 1 : 3
const SIZE = 8 * 1024 * 1024
const MIB = 1024 * 1024

function quantiles(samples) {
  const sorted = [...samples].sort((a, b) => a - b)
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))]
  return { median: at(0.5), p99: at(0.99), p01: at(0.01) }
}

function expect(condition, what) {
  if (!condition) throw new Error(what)
}

async function batch(round) {
  const start = performance.now()
  for (let i = 0; i < BATCH; ++i) await round()
  return (performance.now() - start) / BATCH
}

// Milliseconds per round trip of each of several kinds of call, their batches interleaved (the order
// rotating) so that a slow spell of the machine falls on all of them alike.
async function latencies(rounds) {
  const names = Object.keys(rounds)
  for (let i = 0; i < WARM_UP; ++i) {
    for (const name of names) await rounds[name]()
  }
  const samples = Object.fromEntries(names.map((name) => [name, []]))
  for (let b = 0; b < BATCHES; ++b) {
    for (let k = 0; k < names.length; ++k) {
      const name = names[(b + k) % names.length]
      samples[name].push(await batch(rounds[name]))
    }
  }
  return Object.fromEntries(names.map((name) => {
    const { median, p99 } = quantiles(samples[name])
    // Batch times are whole milliseconds, so the median moves in steps of 1/BATCH ms; the mean is finer.
    const mean = samples[name].reduce((a, b) => a + b, 0) / samples[name].length
    return [name, { median_ms: median, p99_ms: p99, mean_ms: mean }]
  }))
}

// MiB/s of 8 MiB transfers; the slowest batch is the p01 of throughput, the counterpart of a latency's p99.
async function throughput(round) {
  for (let i = 0; i < TRANSFER_WARM_UP; ++i) await round()
  const samples = []
  for (let b = 0; b < TRANSFER_BATCHES; ++b) {
    const start = performance.now()
    for (let i = 0; i < TRANSFER_BATCH; ++i) await round()
    samples.push((TRANSFER_BATCH * SIZE) / MIB / ((performance.now() - start) / 1000))
  }
  const { median, p01 } = quantiles(samples)
  return { median_mib_s: median, slowest_mib_s: p01 }
}
