# Press to the first frame shown after it: tools/presses.py's press times (first file) against the game's
# "press shown at" lines (second file). Prints the median and the largest, in ms.
FNR == NR { press[++n] = $1; next }
/press shown at/ { shown[++m] = $NF }
END {
    j = 1
    for (i = 1; i <= n; ++i) {
        while (j <= m && shown[j] < press[i]) ++j
        if (j > m) break
        lat[++k] = (shown[j] - press[i]) * 1000
    }
    if (k == 0) { print "not measured (no press times in the log)"; exit 0 }
    for (a = 1; a <= k; ++a) for (b = a + 1; b <= k; ++b) if (lat[b] < lat[a]) { t = lat[a]; lat[a] = lat[b]; lat[b] = t }
    printf "p50 %.1f ms, max %.1f ms over %d presses\n", lat[int((k + 1) / 2)], lat[k], k
}
