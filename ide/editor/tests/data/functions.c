/* Fixture for the function scanner: a mix of the shapes C code takes. */
#include <stdio.h>
#include <stdlib.h>

/* The argument is evaluated twice, so it must have no side effects; SQUARE(3) gives 9. */
#define SQUARE(x) ((x) * (x))

struct point {
    int x, y;
};

static int counter = 0;
int table[4] = {1, 2, 3, 4};

int prototype(int a);

static int add(int a, int b)
{
    return a + b;
}

/* A K&R definition. */
int old_style(a, b)
int a;
int b;
{
    return a - b;
}

const char *
name_of(struct point *p)
{
    /* Static, so the returned pointer outlives the call; the next call overwrites the text. */
    static char buffer[32];
    snprintf(buffer, sizeof buffer, "(%d,%d)", p->x, p->y);
    return buffer;
}

void
print_all(const int *values, size_t count)
{
    for (size_t i = 0; i < count; i++) {
        if (values[i] > 0) {
            printf("%d\n", values[i]);
        }
    }
}

#ifdef EXTRA
static void extra(void) { counter++; }
#endif

int main(int argc, char **argv)
{
    /* The point becomes {3, 9}, which name_of turns into "(3,9)". */
    struct point p = {add(1, 2), SQUARE(3)};
    print_all(table, 4);
    puts(name_of(&p));
    return old_style(argc, 1) + prototype(0);
}
