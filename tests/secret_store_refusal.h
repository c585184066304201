#pragma once

#include "platform/secret_store.h"

#include <gtest/gtest.h>

#include <string>

// Why the store refused to load its secret; empty, and a test failure, when
// it did not refuse.
inline std::string RefusalOf(const platform::SecretStore& store) {
    try {
        const auto loaded = store.Load();
        ADD_FAILURE() << "loaded as " << (loaded ? "\"" + *loaded + "\"" : "no secret");
    } catch (const platform::ESecretStoreError& error) {
        return error.what();
    }
    return {};
}
