"""bench/run's parts: measure.py runs the programs and gives records.py's records; report.py
turns them into docs/benchmarks.md, judged against goals.py's table."""
