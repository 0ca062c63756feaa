# Build inputs: chosen per build, validated here so that a bad value stops the
# configure step instead of the program at start-up.
set(VELQUORA_APP_ID "org.velquora.desktop" CACHE STRING "Application identifier (reverse-domain, three lower-case labels)")
set(VELQUORA_SERVICE_URL "https://localhost:8443/" CACHE STRING "Service URL (https, path /)")
set(VELQUORA_UPDATE_URL "https://localhost:8444/releases/latest.json" CACHE STRING "Update manifest URL")
set(VELQUORA_UPDATE_PUBKEY "" CACHE STRING "Base64 of a minisign public-key file (empty: the demo key)")
set(VELQUORA_BUILD_CODE "0badc0de" CACHE STRING "Eight lower-case hex digits")
set(VELQUORA_EXTRA_CA_FILE "" CACHE STRING "PEM file trusted besides the system store (empty: none)")
