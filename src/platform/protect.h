#pragma once

#include <QString>

// Text kept protected on the workstation: libsodium secretbox under a per-user
// key of 32 random bytes in a key file of mode 0600. The key file is, in
// order: the path given to SetProtectKeyPath, $TESSEL_KEY_FILE,
// $XDG_CONFIG_HOME/tessel/protect.key, $HOME/.config/tessel/protect.key.
// It is created on first use; one that exists with the wrong size is an
// error and is never replaced, since that would lose every protected value.

// Base64 of nonce + ciphertext; empty when the key file cannot be read or
// created (error then says why).
QString ProtectText(const QString& clear, QString* error = nullptr);

// False, with clear empty, when base64 does not decrypt under this user's key
// (another key, tampered or garbage text) or the key file is unusable.
bool UnprotectText(const QString& base64, QString& clear, QString* error = nullptr);

// Key file to use instead of the default; empty goes back to the default.
void SetProtectKeyPath(const QString& path);

// The key file in use, as the rules above choose it.
QString ProtectKeyPath();
