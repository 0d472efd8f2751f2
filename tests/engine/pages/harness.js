// A small test runner for engine pages: each case reports to the host, which prints and counts them.
'use strict'

const cases = []

function test(name, body) {
  cases.push({ name, body })
}

function describe(value) {
  if (value instanceof ArrayBuffer) {
    return `ArrayBuffer[${Array.from(new Uint8Array(value)).join(',')}]`
  }
  return JSON.stringify(value)
}

function expectEqual(actual, expected, what = 'value') {
  const a = describe(actual)
  const e = describe(expected)
  if (a !== e) {
    throw new Error(`${what}: expected ${e.slice(0, 200)}, got ${a.slice(0, 200)}`)
  }
}

async function expectRejection(promise, expected) {
  let outcome
  try {
    outcome = { resolved: await promise }
  } catch (reason) {
    expectEqual(reason, expected, 'rejection')
    return
  }
  throw new Error(`expected a rejection with ${describe(expected)}, resolved with ${describe(outcome.resolved)}`)
}

// Fails if `promise` settles before later requests do: `control` sends one (the same way, so that it is
// handled after the first), and is awaited twice, so that an answer the first was going to get has come by
// then. No fixed wait: the answer to the control is the event that says the first one was passed over.
async function expectUnansweredBefore(promise, control) {
  let settled = null
  promise.then(
    (value) => (settled = `resolved with ${describe(value)}`),
    (reason) => (settled = `rejected with ${describe(reason)}`)
  )
  await control()
  await control()
  await new Promise((resolve) => setTimeout(resolve, 0))
  if (settled !== null) {
    throw new Error(`expected no answer, but it ${settled}`)
  }
}

function post(path, body) {
  return fetch(`larkmoor-test://localhost/${path}`, { method: 'POST', body: JSON.stringify(body) })
}

async function runCases() {
  for (const { name, body } of cases) {
    let report
    try {
      await body()
      report = { name, passed: true }
    } catch (error) {
      report = { name, passed: false, detail: String(error && error.message ? error.message : error) }
    }
    await post('report', report)
  }
  await post('done', {})
}

window.addEventListener('load', () => setTimeout(runCases, 0))
