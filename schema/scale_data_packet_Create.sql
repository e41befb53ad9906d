CREATE TABLE IF NOT EXISTS scale_data_packet (
    name TEXT NOT NULL,
    start_condition INTEGER DEFAULT 1,
    start_string TEXT DEFAULT '^B',
    end_condition INTEGER DEFAULT 1,
    end_string TEXT DEFAULT '^J',
    length INTEGER DEFAULT 0
);
