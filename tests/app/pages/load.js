// 10 000 invocations at once, every hundredth with a 1 MiB payload: each must be
// answered once, with its own index. Shared by load.html (custom scheme) and
// load_message.html (message transport). The burst runs three times, with the
// program's memory read before the first and after each, so that what one burst
// leaves behind shows as growth from one reading to the next.
run(async () => {
  const total = 10000
  const big = 'x'.repeat(1 << 20)
  const burst = async () => {
    const answers = new Array(total).fill(0)
    const wrong = []
    const calls = Array.from({ length: total }, (_, i) =>
      invoke('test_load', { i, data: i % 100 === 0 ? big : 'small' }).then(
        (answer) => {
          answers[i] += 1
          if (answer.i !== i || answer.size !== (i % 100 === 0 ? big.length : 5)) wrong.push(i)
        },
        (error) => wrong.push(`${i}: ${error}`)
      )
    )
    const settled = await Promise.race([Promise.all(calls).then(() => true), sleep(240000).then(() => false)])
    return { settled, answeredOnce: answers.filter((n) => n === 1).length, wrong: wrong.slice(0, 5) }
  }
  results.measured = [await measure('0')]
  results.rounds = []
  for (let round = 1; round <= 3; round++) {
    results.rounds.push(await burst())
    results.measured.push(await measure(String(round)))
  }
})
