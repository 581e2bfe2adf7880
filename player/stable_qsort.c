/* qsort as glibc's: a stable merge sort, so that elements that compare
   equal keep their order.  The Windows build compiles libimagequant with
   its qsort named torv_stable_qsort, since msvcrt's qsort is not stable
   and would order equal colours otherwise than the Linux player's. */
#include <stdlib.h>
#include <string.h>

typedef int (*torv_compare)(const void *, const void *);

static void merge_sort(char *base, char *scratch, size_t count, size_t size, torv_compare compare) {
    if (count < 2) return;
    const size_t left = count / 2;
    char *right = base + left * size;
    merge_sort(base, scratch, left, size, compare);
    merge_sort(right, scratch, count - left, size, compare);
    char *a = base, *a_end = right, *b = right, *b_end = base + count * size, *out = scratch;
    while (a < a_end && b < b_end) {
        /* Ties take the left element first: that keeps the sort stable. */
        char **from = compare(a, b) <= 0 ? &a : &b;
        memcpy(out, *from, size);
        *from += size;
        out += size;
    }
    memcpy(out, a, (size_t)(a_end - a));
    out += a_end - a;
    memcpy(out, b, (size_t)(b_end - b));
    memcpy(base, scratch, count * size);
}

void torv_stable_qsort(void *base, size_t count, size_t size, torv_compare compare) {
    if (count < 2 || size == 0) return;
    char *scratch = malloc(count * size);
    if (scratch == NULL) {
        qsort(base, count, size, compare);
        return;
    }
    merge_sort(base, scratch, count, size, compare);
    free(scratch);
}
