-- Update script for databases created before the index IX_MESSDATEN_FOLGE: copy it into the
-- configuration directory; the next program start applies it and moves it to UPDATES.
-- It creates the index only where it is missing, so it may run on any database.
SET TERM ^ ;
EXECUTE BLOCK AS
BEGIN
  IF (NOT EXISTS (SELECT 1 FROM RDB$INDICES WHERE RDB$INDEX_NAME = 'IX_MESSDATEN_FOLGE')) THEN
    EXECUTE STATEMENT 'CREATE INDEX IX_MESSDATEN_FOLGE ON MESSDATEN (AUFTRAGKEY, ZYKLUSNR, ZEITPUNKT, BAUTEILNR)';
END^
SET TERM ; ^
