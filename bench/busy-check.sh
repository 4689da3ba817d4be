# Sourced by the benchmark scripts. Other work on the machine (a build, say) spoils every figure:
# warn_if_cpus_busy says so when more than a tenth of the CPU time of the last two seconds went
# to something.
warn_if_cpus_busy() {
  local busy
  busy=$(
    read -r _ u1 n1 s1 i1 w1 _ </proc/stat
    sleep 2
    read -r _ u2 n2 s2 i2 w2 _ </proc/stat
    echo $(((u2 + n2 + s2 - u1 - n1 - s1) * 100 / (u2 + n2 + s2 + i2 + w2 - u1 - n1 - s1 - i1 - w1 + 1)))
  )
  if [ "$busy" -gt 10 ]; then
    echo "warning: the CPUs are $busy % busy with other work; the timings will suffer" >&2
    ps -eo pcpu=,comm= --sort=-pcpu | head -n 3 >&2
  fi
}
