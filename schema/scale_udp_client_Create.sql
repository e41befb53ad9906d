CREATE TABLE IF NOT EXISTS scale_udp_client (
    name TEXT NOT NULL,
    ip_address TEXT DEFAULT '0.0.0.0',
    port INTEGER DEFAULT 0,
    enabled INTEGER DEFAULT 0,
    format INTEGER DEFAULT 0,
    format_string TEXT DEFAULT ''
);
