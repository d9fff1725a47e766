#include "admin/PasswordDigest.h"

#include <gtest/gtest.h>

using namespace orv;

TEST(PasswordDigest, KnownVectors)
{
    EXPECT_EQ(admin::passwordDigest(QStringLiteral("abc")), 1627207241);
    EXPECT_EQ(admin::passwordDigest(QString()), 0);
}
