#pragma once

#include <QRandomGenerator>

// A source of uniform random numbers, replaceable by a scripted one in tests.
class RandomSource {
public:
    virtual ~RandomSource() = default;
    // A uniform number in [0, 1).
    virtual double uniform() = 0;
};

// QRandomGenerator seeded from the seconds since midnight when it is made.
class SystemRandomSource : public RandomSource {
public:
    SystemRandomSource();
    double uniform() override;

private:
    QRandomGenerator m_generator;
};
