// 10 000 invocations at once, every hundredth with a 1 MiB payload: each must be
// answered once, with its own index. Shared by load.html (custom scheme) and
// load_message.html (message transport).
run(async () => {
  const total = 10000
  const big = 'x'.repeat(1 << 20)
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
  results.settled = settled
  results.answeredOnce = answers.filter((n) => n === 1).length
  results.wrong = wrong.slice(0, 5)
})
