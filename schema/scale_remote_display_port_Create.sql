CREATE TABLE IF NOT EXISTS scale_remote_display_port (
    name TEXT NOT NULL,
    device_layer INTEGER DEFAULT 0,
    port_name TEXT DEFAULT 'Not connected',
    ip_address TEXT DEFAULT '',
    tcp_port TEXT DEFAULT '',
    mode INTEGER DEFAULT 0,
    baud_rate INTEGER DEFAULT 9600,
    parity INTEGER DEFAULT 0,
    data_bits INTEGER DEFAULT 8,
    stop_bits INTEGER DEFAULT 1,
    time_out INTEGER DEFAULT 5000,
    delay_after_port_close INTEGER DEFAULT 0,
    send_raw_string INTEGER DEFAULT 1
);
