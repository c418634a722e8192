#!/usr/bin/env bash
# The DOS programs must run on a 386: none of the instructions that came
# with the 486 or later (and that DOSBox runs anyway) may be in them.
#
# Usage: instruction_set_test.sh <directory of the .COM programs>
set -euo pipefail
programs=$1
later='\b(bswap|cmpxchg|cmpxchg8b|xadd|cpuid|invd|wbinvd|invlpg|rdtsc|rdmsr|wrmsr|cmov[a-z]+|fcmov[a-z]+|sysenter|syscall)\b'
failed=0
for elf in "$programs"/*.elf; do
    found=$(objdump -d -M i8086 "$elf" | grep -E "$later" || true)
    if [ -n "$found" ]; then
        echo "$(basename "$elf"): instructions a 386 does not have:"
        echo "$found" | head -20
        failed=1
    fi
done
[ "$failed" = 0 ] && echo "$(ls "$programs"/*.elf | wc -l) DOS programs: 386 instructions only"
exit "$failed"
