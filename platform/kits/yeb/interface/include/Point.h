#pragma once
// A point in a view's coordinate system: integral values are pixel centres.

#include <ground/Types.h>

class YRect;

class YPoint {
public:
    float x = 0;
    float y = 0;

    constexpr YPoint() = default;
    constexpr YPoint(float x, float y) : x(x), y(y) {}

    void Set(float newX, float newY)
    {
        x = newX;
        y = newY;
    }
    // Moves the point to the nearest place inside `rect`.
    void ConstrainTo(const YRect& rect);
    void PrintToStream() const;

    YPoint operator+(const YPoint& other) const { return YPoint(x + other.x, y + other.y); }
    YPoint operator-(const YPoint& other) const { return YPoint(x - other.x, y - other.y); }
    YPoint operator-() const { return YPoint(-x, -y); }
    YPoint& operator+=(const YPoint& other)
    {
        x += other.x;
        y += other.y;
        return *this;
    }
    YPoint& operator-=(const YPoint& other)
    {
        x -= other.x;
        y -= other.y;
        return *this;
    }
    bool operator==(const YPoint& other) const { return x == other.x && y == other.y; }
    bool operator!=(const YPoint& other) const { return !(*this == other); }
};

inline constexpr YPoint Y_ORIGIN(0, 0);
