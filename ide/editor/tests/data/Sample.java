// A small Java class for the styler and scanner tests.
package demo.shapes;

import java.util.ArrayList;
import java.util.List;

/**
 * Shapes with areas; "quotes" in a comment stay comment.
 */
public abstract class Shape implements Comparable<Shape> {
    private static final String NAME = "shape \"quoted\" // not a comment";
    protected int sides = 0;
    private List<String> tags = new ArrayList<String>();
    private int cached = compute(3);

    public abstract double area();

    native void poke(int x);

    public int compareTo(Shape other) {
        if (area() < other.area()) {
            return -1;
        }
        return area() > other.area() ? 1 : 0; /* inline comment */
    }

    static int compute(int n) {
        int total = 0;
        for (int i = 0; i < n; i++) {
            total += i * 2;
        }
        char c = '"';
        return total;
    }

    class Inner {
        void hidden() {
        }
    }
}

interface Drawable {
    void draw(int scale);

    boolean visible();
}

final class Square extends Shape {
    private final double side;

    Square(double side) {
        this.side = side;
    }

    public double area() {
        return side * side;
    }
}
