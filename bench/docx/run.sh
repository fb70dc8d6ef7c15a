#!/usr/bin/env bash
# Benchmark of the DOCX writer: the document of the writers' benchmark (1,000 topics' content,
# about 500 words, a list and a table each) written as DOCX by our writer, and the same content
# converted by pandoc from its JSON form (pandoc -f json -t docx). Prints times, peak memory and
# their ratios (pandoc over ours: above 1, ours wins). Runs bench/writers with the docx kind.
# Usage: bench/docx/run.sh [runs] [folder to keep the files in]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
FXN_BENCH_KINDS=docx exec bash "$here/../writers/run.sh" "$@"
